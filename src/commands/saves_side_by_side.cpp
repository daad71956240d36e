#include "commands/saves_side_by_side.h"

#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "commands/get_link.h"
#include "commands/output.h"
#include "download/progress.h"
#include "download/retry_wait.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"
#include "text/printable.h"
#include "text/unicode.h"

namespace folvanta {
namespace {

using clock = std::chrono::steady_clock;

// How long the batch waits at most for a transfer to move before it looks at its saves again: a
// retry's wait ends no later than this after it is due.
constexpr std::chrono::milliseconds poll_interval{50};
constexpr std::chrono::milliseconds redraw_interval{100};
// No rate is shown before this much time: the first pieces come in a burst.
constexpr std::chrono::milliseconds first_rate_after{500};

// The batch's one progress line on standard error, when it is a terminal; wiped before any other
// line goes there.
class batch_progress {
 public:
  batch_progress(command_context& context, std::size_t total) : context_(context), total_(total) {}

  void moved(std::uint64_t bytes) {
    bytes_ += bytes;
    show(false);
  }
  void link_done() {
    ++done_;
    show(true);
  }
  void clear() {
    if (shown_columns_ == 0) return;
    context_.err << '\r' << std::string(shown_columns_, ' ') << '\r' << std::flush;
    shown_columns_ = 0;
  }
  void show(bool now) {
    if (!context_.err_is_terminal) return;
    const clock::time_point at = clock::now();
    if (!now && last_shown_ && at - *last_shown_ < redraw_interval) return;
    last_shown_ = at;
    std::optional<double> rate;
    if (const std::chrono::duration<double> elapsed = at - started_; elapsed >= first_rate_after) {
      rate = static_cast<double>(bytes_) / elapsed.count();
    }
    const std::string line =
        batch_progress_line(done_, total_, bytes_, rate, platform::terminal_columns());
    clear();
    context_.err << line << std::flush;
    shown_columns_ = columns_of(line);
  }

 private:
  command_context& context_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::uint64_t bytes_ = 0;
  clock::time_point started_ = clock::now();
  std::optional<clock::time_point> last_shown_;
  std::size_t shown_columns_ = 0;
};

// How one save of the batch is shown: its bytes count in the batch's line; each wait before a
// retry is a line of its own.
class batch_member_view : public download_observer {
 public:
  batch_member_view(command_context& context, batch_progress& progress)
      : context_(context), progress_(progress) {}
  void started(std::string_view) override { counted_.reset(); }
  void progressed(const transfer_snapshot& snapshot) override { count(snapshot.bytes); }
  void finished(const transfer_snapshot& snapshot) override { count(snapshot.bytes); }
  void retrying(const std::string& line) override {
    progress_.clear();
    context_.err << "folvanta: " << printable(line) << '\n' << std::flush;
    progress_.show(true);
  }

 private:
  // A new attempt, or a file started anew, begins its count again from what its file holds.
  void count(std::uint64_t bytes) {
    if (counted_ && bytes >= *counted_) progress_.moved(bytes - *counted_);
    counted_ = bytes;
  }

  command_context& context_;
  batch_progress& progress_;
  std::optional<std::uint64_t> counted_;
};

// A LINK whose file is on its way.
struct running_link {
  running_link(std::size_t index, save_plan plan, command_context& context,
               batch_progress& progress)
      : index(index), plan(std::move(plan)), view(context, progress) {}
  std::size_t index;
  save_plan plan;
  batch_member_view view;
  std::optional<book_file_save> file;
};

class side_by_side {
 public:
  side_by_side(command_context& context, library_store* library,
               const std::vector<std::string>& links, int jobs, transfer_runner& runner)
      : context_(context),
        library_(library),
        links_(links),
        jobs_(static_cast<std::size_t>(jobs)),
        runner_(runner),
        settings_(save_settings_for(context)),
        progress_(context, links.size()) {}

  exit_status run() {
    runner_.allow_connections_per_host(static_cast<long>(jobs_));
    const transfers_move_in_waits moving(runner_);
    while (true) {
      if (!stopping() && running_.size() < jobs_ && next_ < links_.size()) {
        start_next();
        continue;
      }
      if (running_.empty()) break;
      runner_.move_on(poll_interval);
      for (const auto& running : running_) running->file->move_on();
      collect_finished();
    }
    progress_.clear();
    runner_.allow_connections_per_host(1);
    return worst_;
  }

 private:
  bool stopping() const { return stop_.stop_requested() || worst_ == exit_status::interrupted; }

  // The next LINK's pages, then its save started; or its end, when there is nothing to save.
  void start_next() {
    const std::size_t index = next_++;
    auto planned = plan_link(context_, library_, links_[index]);
    if (auto* outcome = std::get_if<link_outcome>(&planned)) return end_link(index, *outcome);
    auto running = std::make_unique<running_link>(index, std::move(std::get<save_plan>(planned)),
                                                  context_, progress_);
    const save_plan& plan = running->plan;
    running->file.emplace(settings_,
                          book_request(settings_, plan.source.page, plan.entry(), plan.book()),
                          running->view, runner_);
    running_.push_back(std::move(running));
  }

  // Each save that has ended: what follows it, and its lines. After Ctrl+C, a save still on its
  // way is dropped, its .part kept, as cancelled.
  void collect_finished() {
    for (auto it = running_.begin(); it != running_.end();) {
      running_link& running = **it;
      if (!running.file->finished() && !stop_.stop_requested()) {
        ++it;
        continue;
      }
      std::unique_ptr<running_link> ended = std::move(*it);
      it = running_.erase(it);
      if (!ended->file->finished()) {
        end_link(ended->index, {.failure = link_failure{"cancelled", "cancelled (Ctrl+C)",
                                                        exit_status::interrupted}});
        continue;
      }
      progress_.clear();
      const save_plan& plan = ended->plan;
      const book_save saved =
          after_file_saved(settings_, plan.source.page, plan.entry(), plan.book(), ended->view,
                           ended->file->take_result());
      end_link(ended->index, outcome_of(context_, saved));
    }
  }

  // A LINK has ended: its JSON line at once, or its human lines once those of every LINK before it
  // are out.
  void end_link(std::size_t index, link_outcome outcome) {
    if (outcome.failure) worst_ = worse_status(worst_, outcome.failure->status);
    progress_.clear();
    if (context_.request.json) {
      print_in_batch(context_, links_[index], outcome);
    } else {
      held_.emplace(index, std::move(outcome));
      while (!held_.empty() && held_.begin()->first == printed_) {
        print_in_batch(context_, links_[printed_], held_.begin()->second, false);
        held_.erase(held_.begin());
        ++printed_;
      }
    }
    progress_.link_done();
  }

  command_context& context_;
  library_store* library_;
  const std::vector<std::string>& links_;
  std::size_t jobs_;
  transfer_runner& runner_;
  const save_settings settings_;
  batch_progress progress_;
  const platform::stoppable_transfer stop_;  // Ctrl+C ends the batch's saves, not the run
  std::size_t next_ = 0;                     // the next LINK to start
  std::list<std::unique_ptr<running_link>> running_;
  std::map<std::size_t, link_outcome> held_;  // ended, waiting for an earlier LINK's lines
  std::size_t printed_ = 0;                   // LINKs whose human lines are out
  exit_status worst_ = exit_status::success;
};

}  // namespace

exit_status get_side_by_side(command_context& context, library_store* library,
                             const std::vector<std::string>& links, int jobs) {
  std::optional<own_transfers> own;
  transfer_runner& runner = context.transfers ? *context.transfers : own.emplace();
  return side_by_side(context, library, links, jobs, runner).run();
}

}  // namespace folvanta
