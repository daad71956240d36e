#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temporary_folder.h"

namespace folvanta::testing {

// Where the sample site's program is and where it runs.
struct sample_site_place {
  std::string program;
  std::string state_dir;  // its CA and certificate, made on the first start, and its request log
  std::string port;
};

// The sample site as a process, listening when the constructor returns, until this object goes
// away. `options` go after the place's (such as {"--skin", "2"}).
class sample_site {
 public:
  explicit sample_site(const sample_site_place& place,
                       const std::vector<std::string>& options = {});
  ~sample_site();
  sample_site(const sample_site&) = delete;
  sample_site& operator=(const sample_site&) = delete;

  // The requests it has logged since it started, one "GET /path STATUS" each (without the time
  // and the size, which differ between runs and skins).
  std::vector<std::string> requests() const;
  std::size_t requests_logged() const { return requests().size(); }

 private:
  std::string log_text() const;

  std::string log_;
  std::uintmax_t log_start_ = 0;  // the log's size before this run wrote to it
  child_process process_;
};

// `command` run with an empty home folder of its own, so that no config file of the user's applies.
std::vector<std::string> in_empty_home(const temporary_folder& home,
                                       std::vector<std::string> command);

// `program` with `arguments` in the empty home `home`, `variables` (NAME=VALUE) set, its standard
// error going to errors.txt there.
std::vector<std::string> program_in_empty_home(const temporary_folder& home,
                                               const std::string& program,
                                               std::vector<std::string> arguments,
                                               const std::vector<std::string>& variables = {});

// What a run of a program gave.
struct program_run {
  int status = -1;
  std::string output;
  std::string errors;
};

// The program run as program_in_empty_home starts it, with no input, to its end.
program_run run_in_empty_home(const temporary_folder& home, const std::string& program,
                              std::vector<std::string> arguments,
                              const std::vector<std::string>& variables = {});

// A file's bytes; empty when it cannot be read.
std::string file_contents(const std::filesystem::path& file);

}  // namespace folvanta::testing
