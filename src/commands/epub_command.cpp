#include "commands/epub_command.h"

#include <filesystem>
#include <vector>

#include <CLI/CLI.hpp>

#include "ebook/ebook.h"

namespace folvanta {
namespace {

constexpr const char* try_help = "Try 'folvanta epub --help' for more information.\n";

void report(const ebook::epub_book& book, std::ostream& out, std::ostream& err) {
  for (const std::string& problem : book.numbering_problems) err << problem << '\n';
  out << "已生成 EPUB: " << book.path.string() << " (" << book.chapter_count << " 章)\n";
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
      "chapter numbers go to standard error. Exit status: 0 written, 1 failed, 2 bad\n"
      "usage. The Windows build leaves this command out.");

  std::string text_file;
  std::string output;
  ebook::book_details details;
  app.add_option("FILE", text_file, "the TXT book, or an archive holding one")
      ->required()
      ->type_name("");
  app.add_option("--title", details.title, "the book's title (default: the file's name)")
      ->type_name("T");
  app.add_option("--author", details.author, "the book's author")->type_name("A");
  app.add_option("--description", details.description, "the book's description")->type_name("D");
  app.add_option("-o,--output", output,
                 "write the EPUB here, or into this folder\n(default: FILE with .epub for .txt)")
      ->type_name("OUT");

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

  try {
    report(ebook::convert_file_to_epub(text_file, details, output), out, err);
  } catch (const ebook::epub_error& error) {
    err << "folvanta epub: " << error.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace folvanta
