#pragma once
// A prepared SQLite statement that finalises itself, with the few calls the library makes.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <sqlite3.h>

namespace folvanta {

class sqlite_statement {
 public:
  // Check ok() before use: a statement that could not be prepared leaves sqlite3_errmsg set.
  sqlite_statement(sqlite3* database, std::string_view sql) {
    sqlite3_stmt* prepared = nullptr;
    sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &prepared, nullptr);
    statement_.reset(prepared);
  }

  bool ok() const { return statement_ != nullptr; }
  sqlite3_stmt* get() const { return statement_.get(); }

  // Parameters count from 1, as in SQL's ?1.
  void bind(int index, std::string_view text) {
    // An empty view may have no data, which SQLite would take for NULL.
    sqlite3_bind_text(get(), index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
  void bind(int index, std::int64_t value) { sqlite3_bind_int64(get(), index, value); }
  void bind_null(int index) { sqlite3_bind_null(get(), index); }

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return sqlite3_step(get()); }
  void reset() {
    sqlite3_reset(get());
    sqlite3_clear_bindings(get());
  }

  std::string text(int column) const {
    const auto* bytes = sqlite3_column_text(get(), column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                               static_cast<std::size_t>(sqlite3_column_bytes(get(), column)))
                 : std::string();
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(get(), column); }

 private:
  struct finaliser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };
  std::unique_ptr<sqlite3_stmt, finaliser> statement_;
};

}  // namespace folvanta
