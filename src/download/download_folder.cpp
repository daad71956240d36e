/*
 * Settles which folder a saved file goes to, proves that the folder can take one, and puts paths
 * and error codes into words. An empty path from download_folder means no folder is known, and
 * prepare_folder turns that into its first failure line. Failures come back as text built with
 * shown_path and describe_file_error.
 */
#include "download/download_folder.h"

#include <random>

#include "platform/desktop.h"
#include "platform/output_file.h"
#include "text/utf8_path.h"

namespace folvanta {

std::filesystem::path download_folder(std::string_view chosen) {
  if (chosen.empty()) return platform::user_download_folder();
  return path_from_utf8(chosen);
}

std::optional<std::string> prepare_folder(const std::filesystem::path& folder) {
  if (folder.empty()) return "找不到下载文件夹: 没有设置 HOME";
  std::error_code error;
  // A query that fails counts as "no" here, so such a path goes on to create_directories, whose
  // error then gives the reason.
  if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error)) {
    return shown_path(folder) + " 不是文件夹";
  }
  std::filesystem::create_directories(folder, error);
  if (error) return "无法创建文件夹 " + shown_path(folder) + ": " + describe_file_error(error);
  // Only making a file tells for sure: permissions, access lists, read-only mounts and full disks
  // all show here, whoever the user is.
  std::random_device random;
  const std::filesystem::path probe =
      folder / (".folvanta-" + std::to_string(random()) + std::to_string(random()) + ".tmp");
  platform::output_file file = platform::output_file::create_new(probe, error);
  if (error) return "无法写入文件夹 " + shown_path(folder) + ": " + describe_file_error(error);
  file.close();
  // The folder has proved writable by now, so a probe that cannot be removed does not fail it.
  std::filesystem::remove(probe, error);
  return std::nullopt;
}

std::string describe_file_error(std::error_code error) {
  if (!error) return "未知错误";  // never the system's "Success" in a failure line
  if (error == std::errc::no_space_on_device) return "磁盘空间不足";
  if (error == std::errc::file_too_large) return "文件超过了系统允许的大小";
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
    return "没有写入权限";
  }
  if (error == std::errc::read_only_file_system) return "文件系统是只读的";
  return error.message();
}

std::string shown_path(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // Normalizing works on the text alone: from /home/a, "../b/x.txt" shows as /home/b/x.txt, and
  // symbolic links are not followed.
  return utf8_of(error ? path : absolute.lexically_normal());
}

}  // namespace folvanta
