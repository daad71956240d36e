#pragma once

#include <filesystem>
#include <string>

#include "console/console.h"
#include "site/site_settings.h"

namespace folvanta {

struct download_request {
  std::string address;           // the file's absolute http or https address
  std::string referer;           // the download page it was picked on
  std::string title;             // the book's title: the file's name when nothing better is known
  std::filesystem::path folder;  // where it goes; made when missing
};

// Saves the file at `request.address` into `request.folder` as NAME.part, resuming a .part that an
// earlier attempt at the same address left, then flushes it to disk and renames it to NAME. Writes
// its start line to `io` and, on a terminal, its progress line; gives the result line for the
// caller to show: "已保存到: {path} ({size})" or "下载失败: {reason}". Ctrl+C stops this download
// alone and keeps the .part. Reaches the server with the user-agent, CA file and timeouts of
// `settings`, on a connection of its own.
std::string save_file(console& io, const site_settings& settings, const download_request& request);

}  // namespace folvanta
