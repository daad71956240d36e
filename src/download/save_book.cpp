/*
 * Runs the save of a book's file as a small state machine, then the steps that follow a saved
 * file. A book_file_save has an attempt running, a time set for the next one, or a result; move_on
 * takes it from one to the next without waiting itself. A failure is turned into a fault, from
 * which next_step picks another attempt or the end. save_book drives this on a runner of its own,
 * and after_file_saved returns a failed file as it is.
 */
#include "download/save_book.h"

#include "download/book_epub.h"
#include "download/download_folder.h"
#include "download/library_record.h"
#include "download/save_file.h"

namespace folvanta {
namespace {

constexpr std::chrono::milliseconds poll_interval{20};

// Only an HTTP failure carries a retry_after, so only there can the site's own demand reach
// next_step; the other kinds are judged by kind or transfer code alone.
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

}  // namespace

book_file_save::book_file_save(const save_settings& settings, download_request request,
                               download_observer& observer, transfer_runner& runner)
    : settings_(settings), request_(std::move(request)), observer_(observer), runner_(runner) {
  // The first request goes out here, before any move_on. request_ is copied into each attempt,
  // since a retry needs it again.
  attempt_.emplace(settings_.reach, request_, observer_, runner_);
}

void book_file_save::move_on() {
  if (result_) return;
  if (next_attempt_at_) {
    // Looked at before the clock, so a stop wins even when the wait is already over and no new
    // attempt starts. During an attempt the transfer watches for the stop itself.
    if (stop_.stop_requested()) {
      result_ = changed(last_failure_, save_failure_kind::cancelled, "已取消 (Ctrl+C)");
      return;
    }
    if (clock::now() < *next_attempt_at_) return;
    next_attempt_at_.reset();
    attempt_.emplace(settings_.reach, request_, observer_, runner_);
  }
  // attempt_ holds a value here: the call that empties it also sets a result or a next time, and
  // both were dealt with above.
  if (!attempt_->finished()) return;
  save_result result = attempt_->take_result();
  attempt_.reset();
  if (result.ok()) {
    result_ = std::move(result);
    return;
  }
  wait_or_end(std::move(result));
}

// A failed attempt: the wait before the next one, or the end when the failure will not pass, the
// retries are spent, or the site asks for a longer wait than allowed.
void book_file_save::wait_or_end(save_result result) {
  const save_failure& failure = result.failure();
  // The count goes up before the question, so the first failure asks about retry 1 and the retry
  // line shows that same number.
  const retry_step step =
      next_step(settings_.retry, ++retries_, fault_of(failure), random_jitter());
  if (step.what == retry_step::action::give_up) {
    result_ = std::move(result);
  } else if (step.what == retry_step::action::too_long) {
    result_ =
        changed(failure, failure.kind,
                failure.reason + ", 站点要求 " + std::to_string(step.asked.count()) +
                    " s 后再试, 超过上限 " + std::to_string(settings_.retry.wait_max.count()) +
                    " s (--retry-wait-max)");
  } else {
    observer_.retrying(retry_line(what_failed(failure), request_.address, step.wait, retries_,
                                  settings_.retry.retries));
    // Kept for a stop during the wait: the cancelled result is built from it, with the .part it
    // names.
    last_failure_ = failure;
    next_attempt_at_ = clock::now() + step.wait;
  }
}

std::optional<book_file_save::clock::time_point> book_file_save::waiting_until() const {
  // Still set after a cancelled wait, so finished() has to be asked first.
  return next_attempt_at_;
}

download_request book_request(const save_settings& settings, const download_page& page,
                              const download_entry& entry, const book_detail* book) {
  return {.address = entry.address,
          .referer = page.address,
          .title = book ? book->title : std::string(),
          .folder = download_folder(settings.download_dir),
          .limit_rate = settings.limit_rate};
}

book_save after_file_saved(const save_settings& settings, const download_page& page,
                           const download_entry& entry, const book_detail* book,
                           download_observer& observer, save_result file) {
  book_save saved{.file = std::move(file)};
  if (!saved.file.ok()) return saved;
  observer.saved(saved.file.saved());
  // Passed on as a function: the cover is fetched only if epub_after_save calls it.
  const auto cover = [&]() -> epub_cover {
    return settings.covers && book ? fetch_cover(*settings.covers, *book) : epub_cover{};
  };
  saved.epub = epub_after_save(
      saved.file, {settings.epub, settings.epub_chinese, settings.epub_rar_7z}, book, cover);
  if (!settings.library_file.empty()) {
    const save_facts facts{settings.reach.origin, page,      entry, book,
                           saved.file.saved(),    saved.epub};
    // A returned string is the reason for failing, none means recorded. The reason does not count
    // in book_save::ok().
    saved.not_recorded = record_in_library(settings.library_file, facts).value_or("");
  }
  return saved;
}

book_save save_book(const save_settings& settings, const download_page& page,
                    const download_entry& entry, const book_detail* book,
                    download_observer& observer) {
  const auto save_file_alone = [&] {
    blocking_transfers runner;
    // Declared after the runner and so destroyed before it: an attempt dropped midway abandons its
    // request on that runner.
    book_file_save file(settings, book_request(settings, page, entry, book), observer, runner);
    // Short waits, so that a retry's wait and Ctrl+C are looked at often.
    for (file.move_on(); !file.finished(); file.move_on()) runner.move_on(poll_interval);
    return file.take_result();
  };
  // The file's save runs to its end first, so its runner is gone before the EPUB and the record
  // begin.
  return after_file_saved(settings, page, entry, book, observer, save_file_alone());
}

}  // namespace folvanta
