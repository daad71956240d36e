#include "support/fake_link_handler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace folvanta::testing {
namespace {

std::filesystem::path make_folder() {
  std::string name = (std::filesystem::temp_directory_path() / "folvanta-path-XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  return name;
}

std::string current_path() {
  const char* path = std::getenv("PATH");
  return path ? path : "";
}

}  // namespace

fake_link_handler::fake_link_handler() : folder_(make_folder()), saved_path_(current_path()) {
  const std::filesystem::path script = folder_ / "xdg-open";
  // Written to a side file first and renamed, so a reader never sees half a record.
  std::ofstream(script) << "#!/bin/sh\n"
                        << "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > '"
                        << (folder_ / "record.tmp").string() << "'\n"
                        << "mv '" << (folder_ / "record.tmp").string() << "' '"
                        << (folder_ / "record").string() << "'\n";
  chmod(script.c_str(), 0755);
  setenv("PATH", (folder_.string() + ":" + saved_path_).c_str(), 1);
}

fake_link_handler::~fake_link_handler() {
  setenv("PATH", saved_path_.c_str(), 1);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::optional<std::vector<std::string>> fake_link_handler::arguments() const {
  const std::filesystem::path record = folder_ / "record";
  for (int waited = 0; waited < 500 && !std::filesystem::exists(record); ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream file(record);
  if (!file) return std::nullopt;
  std::vector<std::string> arguments;
  for (std::string line; std::getline(file, line);) arguments.push_back(line);
  return arguments;
}

bool fake_link_handler::started() const {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return std::filesystem::exists(folder_ / "record") ||
         std::filesystem::exists(folder_ / "record.tmp");
}

no_link_handler::no_link_handler() : folder_(make_folder()), saved_path_(current_path()) {
  setenv("PATH", folder_.c_str(), 1);
}

no_link_handler::~no_link_handler() {
  setenv("PATH", saved_path_.c_str(), 1);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace folvanta::testing
