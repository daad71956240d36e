#include "download/save_book.h"

#include "download/book_epub.h"
#include "download/download_folder.h"
#include "download/library_record.h"
#include "download/retry_wait.h"
#include "download/save_file.h"

namespace folvanta {
namespace {

attempt_fault fault_of(const save_failure& failure) {
  switch (failure.kind) {
    case save_failure_kind::stalled:
      return {.passing = true};
    case save_failure_kind::no_response:
      return {.passing = passing_transfer_code(failure.transfer_code)};
    case save_failure_kind::http_status:
      return {.passing = passing_status(failure.http_status),
              .status = failure.http_status,
              .retry_after = failure.retry_after};
    case save_failure_kind::cancelled:
    case save_failure_kind::local_file:
    case save_failure_kind::refused_link:
      break;
  }
  return {};
}

// What broke, as the retry line names it.
std::string what_failed(const save_failure& failure) {
  if (failure.kind == save_failure_kind::http_status) {
    return "HTTP " + std::to_string(failure.http_status);
  }
  return "no response (" + failure.reason + ")";
}

// `failure` again with another kind and reason: what it left on the disk stays said.
save_result changed(save_failure failure, save_failure_kind kind, std::string reason) {
  failure.kind = kind;
  failure.reason = std::move(reason);
  return failure;
}

// Saves the file, trying again while the failure may pass and the settings allow.
save_result save_with_retries(const save_settings& settings, const download_request& request,
                              download_observer& observer) {
  save_result result = save_file(settings.reach, request, observer);
  for (int retry = 1; !result.ok(); ++retry) {
    const save_failure& failure = result.failure();
    const retry_step step = next_step(settings.retry, retry, fault_of(failure), random_jitter());
    if (step.what == retry_step::action::give_up) break;
    if (step.what == retry_step::action::too_long) {
      return changed(failure, failure.kind,
                     failure.reason + ", 站点要求 " + std::to_string(step.asked.count()) +
                         " s 后再试, 超过上限 " + std::to_string(settings.retry.wait_max.count()) +
                         " s (--retry-wait-max)");
    }
    observer.retrying(retry_line(what_failed(failure), request.address, step.wait, retry,
                                 settings.retry.retries));
    if (!wait_unless_stopped(step.wait)) {
      return changed(failure, save_failure_kind::cancelled, "已取消 (Ctrl+C)");
    }
    result = save_file(settings.reach, request, observer);
  }
  return result;
}

}  // namespace

book_save save_book(const save_settings& settings, const download_page& page,
                    const download_entry& entry, const book_detail* book,
                    download_observer& observer) {
  book_save saved{.file = save_with_retries(settings,
                                            {.address = entry.address,
                                             .referer = page.address,
                                             .title = book ? book->title : std::string(),
                                             .folder = download_folder(settings.download_dir),
                                             .limit_rate = settings.limit_rate},
                                            observer)};
  if (!saved.file.ok()) return saved;
  observer.saved(saved.file.saved());
  const auto cover = [&]() -> epub_cover {
    return settings.covers && book ? fetch_cover(*settings.covers, *book) : epub_cover{};
  };
  saved.epub = epub_after_save(
      saved.file, {settings.epub, settings.epub_chinese, settings.epub_rar_7z}, book, cover);
  if (!settings.library_file.empty()) {
    const save_facts facts{settings.reach.origin, page,      entry, book,
                           saved.file.saved(),    saved.epub};
    saved.not_recorded = record_in_library(settings.library_file, facts).value_or("");
  }
  return saved;
}

}  // namespace folvanta
