/*
 * Runs the epub command from its raw words to an exit status. CLI11 fills an epub_request,
 * check_request tests and translates what the parser can't, and convert loads the cover, hooks up
 * stopping and progress, then calls the ebook library. Usage errors end with 2 before any file is
 * read; failures after that give 1, or 130 for a stop. Results go to `out` or `err` through
 * print_epub_result.
 */
#include "commands/epub_command.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands/epub_report.h"
#include "ebook/chinese_script.h"
#include "ebook/ebook.h"
#include "platform/interrupt.h"
#include "platform/regular_file.h"
#include "platform/terminal.h"

namespace folvanta {
namespace {

constexpr const char* try_help = "Try 'folvanta epub --help' for more information.\n";

// Values as typed, next to the structures the converter takes. `split` and `cover_file` stay text
// here, because they still have to be turned into `options`: the first by check_request, the
// second by convert.
struct epub_request {
  std::string text_file;
  std::string output;
  std::string split;
  std::string cover_file;
  bool report = false;
  bool json = false;
  ebook::book_details details;
  ebook::conversion_options options;
};

// CLI11 keeps references to these fields and writes them during the parse, so `request` must stay
// in place until the parse is over.
void add_options(CLI::App& app, epub_request& request) {
  app.add_option("FILE", request.text_file, "the TXT book, or an archive holding one")
      ->required()
      ->type_name("");
  app.add_option("--title", request.details.title, "the book's title (default: the file's name)")
      ->type_name("T");
  app.add_option("--author", request.details.author, "the book's author")->type_name("A");
  app.add_option("--description", request.details.description, "the book's description")
      ->type_name("D");
  app.add_option("-o,--output", request.output,
                 "write the EPUB here, or into this folder\n(default: FILE with .epub for .txt)")
      ->type_name("OUT");
  app.add_option("--chinese", request.options.chinese,
                 "convert Simplified and Traditional Chinese by\nphrase: s2t, t2s, s2tw, tw2s, "
                 "s2hk, hk2s,\ns2twp, tw2sp, t2tw, tw2t, t2hk or hk2t")
      ->type_name("CONFIG");
  app.add_option("--split", request.split,
                 "write one EPUB per volume (volumes) or every\nN chapters")
      ->type_name("HOW");
  app.add_option("--cover", request.cover_file, "the cover: a JPEG, PNG or GIF of at most 5 MB")
      ->type_name("IMAGE");
  app.add_flag("--report", request.report,
               "print the heading rule, chapters, gaps, repeats\nand the character ledger on "
               "standard error");
  app.add_flag("--json", request.json, "print that report as JSON on standard output");
}

// The options CLI11 cannot check by itself; "" when they are usable, else why not.
std::string check_request(epub_request& request) {
  if (!request.options.chinese.empty() && !ebook::is_chinese_conversion(request.options.chinese)) {
    std::string known;
    for (const std::string_view name : ebook::chinese_conversions()) {
      known += (known.empty() ? "" : ", ") + std::string(name);
    }
    return "--chinese: unknown configuration " + request.options.chinese + " (one of " + known +
           ")";
  }
  // This part also fills in the options: the word `volumes` or a number sets the split mode.
  // Without --split the options keep their default.
  if (request.split == "volumes") {
    request.options.split = ebook::split_mode::volumes;
  } else if (!request.split.empty()) {
    // The digit test comes first because std::stoul would accept "-1" or "12abc" and throw on
    // "abc". Six digits at most keep the number in range: "250" gives 250, while "1000000" is
    // refused.
    const bool digits = request.split.size() <= 6 &&
                        request.split.find_first_not_of("0123456789") == std::string::npos;
    const std::size_t count = digits ? std::stoul(request.split) : 0;
    // Zero stands both for text that isn't a number and for a typed "0", as neither can be a
    // part's size.
    if (count == 0) return "--split: volumes or a number of chapters, not " + request.split;
    request.options.split = ebook::split_mode::chapters;
    request.options.chapters_per_part = count;
  }
  return {};
}

// Redraws "转换中 45%" on a terminal once a conversion has taken more than a second.
class progress_line {
 public:
  explicit progress_line(std::ostream& err) : err_(err) {}
  // Goes back to the line's start and erases it, but only if something was drawn, so a quick
  // conversion leaves no control codes in the output.
  ~progress_line() {
    if (shown_) err_ << "\r\x1b[K" << std::flush;
  }
  progress_line(const progress_line&) = delete;
  progress_line& operator=(const progress_line&) = delete;

  void update(std::size_t done, std::size_t total) {
    const auto now = std::chrono::steady_clock::now();
    // Draws nothing in the first second, then at most once in 100 ms. With calls at 0.9 s, 1.2 s
    // and 1.25 s, only the one at 1.2 s draws.
    if (now - start_ < std::chrono::seconds(1) || now - drawn_ < std::chrono::milliseconds(100)) {
      return;
    }
    drawn_ = now;
    shown_ = true;
    // Whole-number division rounds down: 45 of 200 shows 22%. A total of 0 shows 100 instead of
    // dividing by zero.
    err_ << "\r转换中 " << (total == 0 ? 100 : done * 100 / total) << "% (" << done << "/" << total
         << " 页)" << std::flush;
  }

 private:
  std::ostream& err_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point drawn_;
  bool shown_ = false;
};

int convert(epub_request& request, std::ostream& out, std::ostream& err) {
  if (!request.cover_file.empty()) {
    platform::file_contents cover =
        platform::read_regular_file(request.cover_file, ebook::cover_size_limit);
    // `text` holds the image's bytes after a good read and is printed as the reason after a failed
    // one, except for a missing file, which has its own words here.
    if (cover.result != platform::file_contents::outcome::read) {
      err << "folvanta epub: 无法读取封面 " << request.cover_file << ": "
          << (cover.result == platform::file_contents::outcome::missing ? "文件不存在" : cover.text)
          << '\n';
      return 1;
    }
    request.options.cover = std::move(cover.text);
  }
  // Typed at the command line: links are the reader's own, and an existing EPUB is replaced.
  request.options.follow_links = true;
  request.options.replace_existing = true;
  request.options.read_7z_and_rar = true;
  const platform::stoppable_transfer stoppable;
  // This callback and the progress one refer to locals of this function, so `request.options` must
  // not be used for another conversion after it returns.
  request.options.stop_requested = [&stoppable] { return stoppable.stop_requested(); };
  std::optional<progress_line> progress;
  // The terminal test is about standard error alone, so it counts only when `err` is that very
  // stream; any other stream gets no progress line.
  if (&err == &std::cerr && platform::standard_error_is_terminal()) progress.emplace(err);
  if (progress) {
    request.options.progress = [&progress](std::size_t done, std::size_t total) {
      progress->update(done, total);
    };
  }
  try {
    const ebook::epub_book book = ebook::convert_file_to_epub(request.text_file, request.details,
                                                              request.output, request.options);
    // Erases the progress line before anything else is printed; the handlers below do the same, or
    // their message would be written onto the end of it.
    progress.reset();
    print_epub_result(book, {request.report, request.json}, out, err);
  } catch (const ebook::epub_stopped& stopped) {
    progress.reset();
    err << "folvanta epub: " << stopped.what() << '\n';
    // 130 is the shell's convention for a program ended by Ctrl+C: 128 plus signal number 2.
    return 130;
  } catch (const ebook::epub_error& error) {
    progress.reset();
    err << "folvanta epub: " << error.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int run_epub_command(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
  CLI::App app(
      "Converts a TXT book, or a ZIP, 7z or RAR archive holding one, to EPUB 3:\n"
      "chapters and volumes in the table of contents, the text's encoding detected,\n"
      "the title from the file name unless given.",
      "folvanta epub");
  app.set_help_flag("-h,--help", "show this help, then exit");
  app.get_formatter()->column_width(22);
  app.footer(
      "Prints the EPUB's path and its number of chapters; gaps and repeats in the\n"
      "chapter numbers go to standard error. No EPUB is written unless every character\n"
      "read is written. Exit status: 0 written, 1 failed, 2 bad usage, 130 stopped\n"
      "by Ctrl+C. The Windows build leaves this command out.");
  epub_request request;
  add_options(app, request);

  // The parser takes the first element as the program's name, so the real words start at index 1.
  // The pointers borrow from `arguments`, which outlives the parse.
  std::vector<const char*> argv{"folvanta epub"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::ParseError& error) {
    err << "folvanta epub: " << error.what() << '\n' << try_help;
    return 2;
  }
  if (const std::string problem = check_request(request); !problem.empty()) {
    err << "folvanta epub: " << problem << '\n' << try_help;
    return 2;
  }
  return convert(request, out, err);
}

}  // namespace folvanta
