/*
 * Turns a finished .part into the saved file: its bytes are synced and the file closed before the
 * rename, so the final name is not given to a file whose writing failed. `folder` and `name` must
 * be those the .part was created with, since its path is rebuilt from them.
 */
#include "download/final_rename.h"

#include <system_error>

#include "download/download_folder.h"
#include "download/file_name.h"
#include "download/resume_record.h"
#include "text/utf8_path.h"

namespace folvanta {
namespace {

// Numbered names tried before giving up, as for the .part.
constexpr unsigned name_tries = 10000;

}  // namespace

std::variant<std::filesystem::path, std::string> put_in_place(platform::output_file& part,
                                                              const std::filesystem::path& folder,
                                                              const std::string& name) {
  std::error_code error = part.sync();
  if (!error) error = part.close();
  if (error) return "无法写入文件: " + describe_file_error(error);
  const std::filesystem::path part_name = part_path(folder, name);
  std::filesystem::path saved;
  for (unsigned n = 0; n < name_tries; ++n) {
    saved = folder / path_from_utf8(numbered_file_name(name, n));
    // Only a taken name moves on to the next number: with 书名.txt there, n = 1 tries 书名 (1).txt.
    error = platform::rename_without_replacing(part_name, saved);
    if (error != std::errc::file_exists) break;
  }
  if (error) return "无法保存为 " + shown_path(saved) + ": " + describe_file_error(error);
  platform::sync_folder(folder);
  std::error_code ignored;
  return std::filesystem::absolute(saved, ignored).lexically_normal();
}

}  // namespace folvanta
