#pragma once

#include <string>
#include <utility>
#include <variant>

namespace folvanta {

// Why the library could not do what was asked, in one line for the reader: the database is
// damaged, read-only, locked for longer than the busy timeout…
struct library_error {
  std::string message;
};

// A value from the library, or why there is none. The library never throws for its file's faults:
// a caller prints one line and goes on.
template <class T>
class library_result {
 public:
  library_result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  library_result(library_error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  const library_error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, library_error> state_;
};

// A step that gives nothing but whether it was done.
using library_done = library_result<std::monostate>;
inline library_done library_ok() {
  return std::monostate{};
}

}  // namespace folvanta
