#pragma once

#include "commands/command_context.h"
#include "download/download_observer.h"

namespace folvanta {

// How a command shows a save: the progress line on standard error when it is a terminal, nothing
// otherwise; with `print_path`, the saved file's path on standard output the moment it is in
// place, before an EPUB is made of it; each wait before a retry as one line on standard error.
class command_save_view : public download_observer {
 public:
  command_save_view(command_context& context, bool print_path)
      : context_(context), print_path_(print_path) {}
  void started(std::string_view) override {}
  void progressed(const transfer_snapshot& snapshot) override;
  void finished(const transfer_snapshot& snapshot) override;
  void saved(const saved_file& file) override;
  void retrying(const std::string& line) override;

 private:
  command_context& context_;
  bool print_path_;
};

}  // namespace folvanta
