/*
 * Turns a finished conversion into console output: results go to `out`, and numbering problems or
 * the full report go to `err`, so a pipe on standard output receives just the path lines or the
 * JSON. The two flags are independent, and both renderings read the same `epub_book` without
 * changing it.
 */
#include "commands/epub_report.h"

#include <nlohmann/json.hpp>

namespace folvanta {
namespace {

nlohmann::json size_json(const ebook::chapter_size& chapter) {
  return {{"title", chapter.title}, {"characters", chapter.characters}};
}

// Gaps and repeats are separate fields here, while the text report prints the ready-made strings
// of numbering_problems.
nlohmann::json report_json(const ebook::epub_book& book) {
  nlohmann::json paths = nlohmann::json::array();
  for (const auto& path : book.paths) paths.push_back(path.string());
  return {{"epubs", paths},
          {"rule", book.heading_rule},
          {"chapters", book.chapter_count},
          {"volumes", book.volume_count},
          {"gaps", book.gaps},
          {"repeats", book.repeats},
          {"longest", size_json(book.longest)},
          {"shortest", size_json(book.shortest)},
          {"ledger",
           {{"read", book.ledger.read},
            {"written", book.ledger.written},
            {"balanced", book.ledger.balanced()}}}};
}

void print_report(const ebook::epub_book& book, std::ostream& err) {
  err << "标题规则: " << (book.heading_rule.empty() ? "无 (按篇幅分段)" : book.heading_rule)
      << '\n';
  err << "章节: " << book.chapter_count << " 章, " << book.volume_count << " 卷\n";
  err << "编号: ";
  if (book.numbering_problems.empty()) err << "无缺失, 无重复";
  // The separator goes before each item except the first, so two problems share the line as "a,
  // b".
  for (std::size_t i = 0; i < book.numbering_problems.size(); ++i) {
    err << (i > 0 ? ", " : "") << book.numbering_problems[i];
  }
  err << '\n';
  err << "最长: " << book.longest.title << " (" << book.longest.characters << " 字)\n";
  err << "最短: " << book.shortest.title << " (" << book.shortest.characters << " 字)\n";
  err << "文字: 读入 " << book.ledger.read << " 字, 写入 " << book.ledger.written << " 字, "
      << (book.ledger.balanced() ? "一致" : "不一致") << " (空白不计; 连写两次的标题算两次)\n";
}

}  // namespace

void print_epub_result(const ebook::epub_book& book, epub_report_choice choice, std::ostream& out,
                       std::ostream& err) {
  if (choice.report) {
    print_report(book, err);
  } else {
    // Without the report each problem gets its own line; with it they are already in the numbering
    // line, and printing them here too would repeat them.
    for (const std::string& problem : book.numbering_problems) err << problem << '\n';
  }
  if (choice.json) {
    out << report_json(book).dump() << '\n';
    return;
  }
  // A single path gets the chapter count beside it; several paths are listed without it, since the
  // count is the whole book's.
  if (book.paths.size() == 1) {
    out << "已生成 EPUB: " << book.path.string() << " (" << book.chapter_count << " 章)\n";
    return;
  }
  for (const auto& path : book.paths) out << "已生成 EPUB: " << path.string() << '\n';
}

}  // namespace folvanta
