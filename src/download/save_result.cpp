/*
 * Turns the outcome of a save into one Chinese line for the reader, adding clauses to a base
 * sentence according to which fields are filled.
 */
#include "download/save_result.h"

#include "download/download_folder.h"
#include "download/progress.h"

namespace folvanta {

std::string result_line(const save_result& result, const std::optional<book_epub>& epub) {
  if (result.ok()) {
    const saved_file& saved = result.saved();
    std::string line = "已保存到: " + shown_path(saved.path) + " (" + format_size(saved.size) + ")";
    if (!epub) return line;
    if (!epub->made()) return line + ", 未能生成 EPUB: " + epub->failure;
    line +=
        ", EPUB: " + shown_path(epub->path) + " (" + std::to_string(epub->chapter_count) + " 章)";
    return epub->no_cover.empty() ? line : line + ", 无封面: " + epub->no_cover;
  }
  const save_failure& failure = result.failure();
  std::string line = "下载失败: " + failure.reason;
  // Returning here keeps the advice to pick the entry again from appearing when no unfinished file
  // is kept, even if `resumable` is set.
  if (failure.part.empty()) return line;
  line += "; 未完成的文件保留为 " + shown_path(failure.part);
  if (failure.resumable) line += ", 再次选择此条目即可续传";
  return line;
}

}  // namespace folvanta
