/*
 * Runs the sample site as a child process and reads what it did from its request log, and also
 * builds and runs command lines in a home folder of their own. The log may hold text from earlier
 * runs, so its size is noted before the process starts and reading begins at that offset. Commands
 * are built in layers from the inside out: the program, then env with its variables, then a shell
 * that redirects standard error.
 */
#include "support/sample_site.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace folvanta::testing {
namespace {

// A file that cannot be measured counts as 0 bytes, which suits a log that does not exist before
// the first start.
std::uintmax_t size_of(const std::string& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  return error ? 0 : size;
}

// The request log in the state folder, which is made when it is missing.
std::string log_in(const std::string& state_dir) {
  std::filesystem::create_directories(state_dir);
  return state_dir + "/requests.log";
}

std::vector<std::string> site_command(const sample_site_place& place, const std::string& log,
                                      const std::vector<std::string>& options) {
  std::vector<std::string> command = {
      place.program, "--state-dir", place.state_dir, "--port", place.port, "--log", log};
  command.insert(command.end(), options.begin(), options.end());
  return command;
}

}  // namespace

// Members are initialized in the order the class declares them: the path, the log's size, then the
// process. The size must be taken before the process starts, or the new run's first lines would be
// skipped.
sample_site::sample_site(const sample_site_place& place, const std::vector<std::string>& options)
    : log_(log_in(place.state_dir)),
      log_start_(size_of(log_)),
      process_(site_command(place, log_, options), false) {
  // Looks for the message every 10 ms, for up to 500 rounds or about 5 s of sleeping. An old
  // "listening on" cannot match, since log_text starts after the earlier runs' text.
  for (int waited = 0; waited < 500 && log_text().find("listening on") == std::string::npos;
       ++waited) {
    if (!process_.running()) throw std::runtime_error("the sample site did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

sample_site::~sample_site() {
  process_.terminate();
}

std::string sample_site::log_text() const {
  std::ifstream log(log_);
  // Skips what earlier runs wrote; the file is opened afresh on each call, so new lines are seen.
  log.seekg(static_cast<std::streamoff>(log_start_));
  std::stringstream text;
  text << log.rdbuf();
  return text.str();
}

std::vector<std::string> sample_site::requests() const {
  std::vector<std::string> requests;
  std::istringstream lines(log_text());
  for (std::string line; std::getline(lines, line);) {
    // "TIME GET /path STATUS SIZE"
    const std::size_t start = line.find(" GET ");
    const std::size_t size = line.rfind(' ');
    // For "12:00 GET /a 200 512", start is the space before GET and size the space before 512,
    // which leaves "GET /a 200". Lines without " GET " are passed over.
    if (start != line.npos && size > start)
      requests.push_back(line.substr(start + 1, size - start - 1));
  }
  return requests;
}

std::vector<std::string> in_empty_home(const temporary_folder& home,
                                       std::vector<std::string> command) {
  const std::vector<std::string> environment = {
      "/usr/bin/env", "HOME=" + home.path().string(),
      "XDG_CONFIG_HOME=" + (home.path() / "config").string(),
      "XDG_DATA_HOME=" + (home.path() / "data").string()};
  command.insert(command.begin(), environment.begin(), environment.end());
  return command;
}

std::vector<std::string> program_in_empty_home(const temporary_folder& home,
                                               const std::string& program,
                                               std::vector<std::string> arguments,
                                               const std::vector<std::string>& variables) {
  arguments.insert(arguments.begin(), program);
  std::vector<std::string> command = in_empty_home(home, arguments);
  // Position 0 holds /usr/bin/env, so the variables go right after it, where env still reads
  // NAME=VALUE words. They precede HOME and the XDG folders, so those settings win if a name
  // occurs twice.
  command.insert(command.begin() + 1, variables.begin(), variables.end());
  // The word after the script becomes $0, here the path of errors.txt, and the rest becomes "$@".
  // Passing them as arguments spares any quoting of spaces, and exec replaces the shell, so the
  // exit status is that of the command.
  command.insert(command.begin(),
                 {"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", (home.path() / "errors.txt").string()});
  return command;
}

program_run run_in_empty_home(const temporary_folder& home, const std::string& program,
                              std::vector<std::string> arguments,
                              const std::vector<std::string>& variables) {
  child_process started(program_in_empty_home(home, program, std::move(arguments), variables),
                        true);
  started.type("");
  program_run run;
  run.output = started.read_all_output();
  run.status = started.wait();
  // Read after the wait, when the program has finished writing its errors.
  run.errors = file_contents(home.path() / "errors.txt");
  return run;
}

std::string file_contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace folvanta::testing
