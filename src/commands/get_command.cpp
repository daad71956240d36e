#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "commands/commands.h"
#include "commands/download_source.h"
#include "commands/output.h"
#include "download/download_folder.h"
#include "download/resume_record.h"
#include "download/save_file.h"
#include "download/utf8_path.h"

namespace folvanta {
namespace {

// What a save gave, as the command reports it.
struct saved_file {
  std::string path;
  std::uint64_t bytes = 0;
  bool resumed = false;
};

// The status a failed save ends with, from the reason save_file gives.
exit_status status_of_save_failure(const std::string& reason) {
  if (reason.find("已取消 (Ctrl+C)") != std::string::npos) return exit_status::interrupted;
  if (reason.find("再次选择此条目即可续传") != std::string::npos)
    return exit_status::resumable_part;
  if (reason.starts_with("连接停滞")) return exit_status::unreachable;
  constexpr std::string_view status_prefix = "服务器回应 ";
  if (reason.starts_with(status_prefix)) {
    const long status = std::strtol(reason.c_str() + status_prefix.size(), nullptr, 10);
    return status_of(fetch_failure{failure_kind::http_status, status, {}});
  }
  return exit_status::failure;
}

// Saves `request` exactly as the menus' save mode does: the start and progress lines go to
// standard error when it is a terminal. Reads save_file's result line back into values.
std::optional<saved_file> save(command_context& context, const download_request& request,
                               exit_status& status) {
  std::istringstream no_input;
  std::ostringstream discarded;
  console io(no_input, context.err_is_terminal ? context.err : discarded, context.err_is_terminal);
  std::optional<partial_download> partial = find_partial(request.folder, request.address);
  const std::string result = save_file(io, context.reach, request);

  constexpr std::string_view saved_prefix = "已保存到: ";
  if (!result.starts_with(saved_prefix)) {
    constexpr std::string_view failed_prefix = "下载失败: ";
    const std::string reason =
        result.starts_with(failed_prefix) ? result.substr(failed_prefix.size()) : result;
    status = report(context, result, status_of_save_failure(reason));
    return std::nullopt;
  }
  saved_file saved;
  saved.path = result.substr(saved_prefix.size(), result.rfind(" (") - saved_prefix.size());
  std::error_code error;
  saved.bytes = std::filesystem::file_size(path_from_utf8(saved.path), error);
  saved.resumed = partial.has_value() && !partial->record.validator.empty();
  return saved;
}

}  // namespace

exit_status get_command(command_context& context) {
  exit_status status = exit_status::success;
  const std::optional<download_source> source =
      fetch_download_source(context, context.request.words.at(0), status);
  if (!source) return status;
  const auto& entries = source->page.entries;
  const auto entry_number = static_cast<std::uint64_t>(context.request.entry);
  if (entry_number >= entries.size()) {
    return report(context,
                  "no download entry " + std::to_string(entry_number) + " on " +
                      source->page.requested_address,
                  exit_status::not_found);
  }
  const download_entry& entry = entries[entry_number];
  if (entry.kind != download_entry::link_kind::web) {
    return report(context,
                  "download entry " + std::to_string(entry_number) +
                      " has no http or https link: " + entry.link,
                  exit_status::failure);
  }
  const std::optional<saved_file> saved = save(context,
                                               {.address = entry.address,
                                                .referer = source->page.address,
                                                .title = source->book_title,
                                                .folder = download_folder(context.download_dir)},
                                               status);
  if (!saved) return status;
  if (context.request.json) {
    print_json(
        context,
        {{"path", printable(saved->path)}, {"bytes", saved->bytes}, {"resumed", saved->resumed}});
  } else {
    context.out << printable(saved->path) << '\n';
  }
  return exit_status::success;
}

}  // namespace folvanta
