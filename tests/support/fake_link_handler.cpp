#include "support/fake_link_handler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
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

fake_link_handler::fake_link_handler(handler_ending ending)
    : folder_(make_folder()), saved_path_(current_path()) {
  const std::filesystem::path script = folder_ / "xdg-open";
  const std::string folder = "'" + folder_.string() + "'";
  // The shell's descriptors are listed by a child shell that opens its output itself, as the
  // shell would keep a copy of its own output open while it redirects; the shell reads its own
  // status with `read`, as a child would see the signals the shell blocks while it waits.
  // Everything is written before the record, which is written to a side file first and renamed,
  // so a reader never sees half of it.
  std::ofstream(script)
      << "#!/bin/sh\n"
      << "sh -c 'find \"/proc/$1/fd/\" -mindepth 1 -maxdepth 1 -printf \"%f %l\\n\" > \"$2\"' sh "
         "$$ "
      << folder << "/descriptors\n"
      << "while read -r line; do printf '%s\\n' \"$line\"; done < /proc/$$/status > " << folder
      << "/status\n"
      << "echo $$ > " << folder << "/pid\n"
      << "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > " << folder
      << "/record.tmp\n"
      << "mv " << folder << "/record.tmp " << folder << "/record\n";
  if (ending == handler_ending::fails) std::ofstream(script, std::ios::app) << "exit 3\n";
  if (ending == handler_ending::keeps_running) {
    std::ofstream(folder_ / "running").flush();
    std::ofstream(script, std::ios::app)
        << "while [ -e " << folder << "/running ]; do sleep 0.05; done\n";
  }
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
  int waited = 0;
  for (; waited < 500 && !std::filesystem::exists(record); ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream file(record);
  if (!file) return std::nullopt;
  std::vector<std::string> arguments;
  for (std::string line; std::getline(file, line);) arguments.push_back(line);
  // A process keeps its /proc entry until its parent has reaped it.
  std::string pid;
  std::ifstream(folder_ / "pid") >> pid;
  for (; waited < 1000 && std::filesystem::exists("/proc/" + pid); ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return arguments;
}

std::optional<handler_process> fake_link_handler::process() const {
  std::ifstream descriptors(folder_ / "descriptors");
  std::ifstream status(folder_ / "status");
  if (!descriptors || !status) return std::nullopt;
  handler_process process;
  const std::string script = (folder_ / "xdg-open").string();
  for (std::string line; std::getline(descriptors, line);) {
    const std::size_t blank = line.find(' ');
    if (line.substr(blank + 1) != script) process.descriptors.push_back(std::stoi(line));
  }
  std::sort(process.descriptors.begin(), process.descriptors.end());
  std::string pid;
  std::string session;
  for (std::string line; std::getline(status, line);) {
    const std::size_t colon = line.find(':');
    const std::string name = line.substr(0, colon);
    std::string value;
    std::istringstream(line.substr(colon + 1)) >> value;
    if (name == "Pid") pid = value;
    if (name == "PPid") process.parent = std::stoi(value);
    if (name == "NSsid") session = value;
    if (name == "SigIgn") process.ignored_signals = std::stoull(value, nullptr, 16);
    if (name == "SigBlk") process.blocked_signals = std::stoull(value, nullptr, 16);
  }
  process.leads_its_session = !pid.empty() && pid == session;
  return process;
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
