#include "commands/saves_side_by_side.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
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

// The batch's one progress line on standard error, when it is a terminal. It is written straight
// to `terminal`, standard error's own buffer; everything else goes through a line_clearing_buffer,
// which wipes it first.
class batch_progress {
 public:
  batch_progress(std::streambuf* terminal, bool is_terminal, std::size_t total)
      : out_(terminal), is_terminal_(is_terminal), total_(total) {}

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
    out_ << '\r' << std::string(shown_columns_, ' ') << '\r' << std::flush;
    shown_columns_ = 0;
  }
  void show(bool now) {
    if (!is_terminal_) return;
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
    out_ << line << std::flush;
    shown_columns_ = columns_of(line);
  }

 private:
  std::ostream out_;
  bool is_terminal_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::uint64_t bytes_ = 0;
  clock::time_point started_ = clock::now();
  std::optional<clock::time_point> last_shown_;
  std::size_t shown_columns_ = 0;
};

// Standard error while the batch runs: every line written there (a retry's, an error's, from
// whatever part of the run) first wipes the progress line, so that the two are never glued.
class line_clearing_buffer : public std::streambuf {
 public:
  line_clearing_buffer(std::streambuf* target, batch_progress& progress)
      : target_(target), progress_(progress) {}
  std::streambuf* target() const { return target_; }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    progress_.clear();
    return target_->sputc(traits_type::to_char_type(c));
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    progress_.clear();
    return target_->sputn(text, count);
  }
  int sync() override { return target_->pubsync(); }

 private:
  std::streambuf* target_;
  batch_progress& progress_;
};

// While one lives, `err` writes through `buffer`.
class errors_through {
 public:
  errors_through(std::ostream& err, line_clearing_buffer& buffer)
      : err_(err), original_(buffer.target()) {
    err_.flush();
    err_.rdbuf(&buffer);
  }
  ~errors_through() {
    err_.flush();
    err_.rdbuf(original_);
  }
  errors_through(const errors_through&) = delete;
  errors_through& operator=(const errors_through&) = delete;

 private:
  std::ostream& err_;
  std::streambuf* original_;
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

const link_failure cancelled{"cancelled", "cancelled (Ctrl+C)", exit_status::interrupted};

// A LINK with a file to save: on its way, held back, or ended and not yet taken up.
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
        progress_(context.err.rdbuf(), context.err_is_terminal, links.size()),
        clearing_(context.err.rdbuf(), progress_) {}

  exit_status run() {
    runner_.allow_connections_per_host(static_cast<long>(jobs_));
    const transfers_move_in_waits moving(runner_);
    const errors_through clearing(context_.err, clearing_);
    while (true) {
      if (!stopping() && running_.size() + waiting_.size() < jobs_ && next_ < links_.size()) {
        start_next();
        continue;
      }
      if (stopping()) end_waiting_as_cancelled();
      start_waiting();
      if (running_.empty() && waiting_.empty()) break;
      runner_.move_on(poll_interval);
      for (const auto& running : running_) running->file->move_on();
      collect_finished();
    }
    progress_.clear();
    runner_.allow_connections_per_host(1);
    // Ctrl+C that no transfer saw (in an EPUB, between saves) still ends the batch as interrupted.
    if (stop_.stop_requested()) worst_ = worse_status(worst_, exit_status::interrupted);
    return worst_;
  }

 private:
  bool stopping() const { return stop_.stop_requested() || worst_ == exit_status::interrupted; }

  // The next LINK's pages, then its save started (or held back while an earlier LINK saves the same
  // file: the two would share its .part); or its end, when there is nothing to save.
  void start_next() {
    const std::size_t index = next_++;
    auto planned = plan_link(context_, library_, links_[index]);
    if (auto* outcome = std::get_if<link_outcome>(&planned)) return end_link(index, *outcome);
    auto next = std::make_unique<running_link>(index, std::move(std::get<save_plan>(planned)),
                                               context_, progress_);
    if (on_its_way(next->plan.entry().address)) {
      waiting_.push_back(std::move(next));
    } else {
      start(std::move(next));
    }
  }

  void start(std::unique_ptr<running_link> next) {
    const save_plan& plan = next->plan;
    next->file.emplace(settings_,
                       book_request(settings_, plan.source.page, plan.entry(), plan.book()),
                       next->view, runner_);
    running_.push_back(std::move(next));
  }

  bool on_its_way(const std::string& address) const {
    for (const auto& running : running_) {
      if (running->plan.entry().address == address) return true;
    }
    return false;
  }

  // The saves held back whose file is no longer on its way, in their order.
  void start_waiting() {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if (on_its_way((*it)->plan.entry().address)) {
        ++it;
        continue;
      }
      std::unique_ptr<running_link> next = std::move(*it);
      it = waiting_.erase(it);
      start(std::move(next));
    }
  }

  void end_waiting_as_cancelled() {
    while (!waiting_.empty()) {
      const std::size_t index = waiting_.front()->index;
      waiting_.pop_front();
      end_link(index, {.failure = cancelled});
    }
  }

  // Each save that has ended: what follows it, and its lines. After Ctrl+C, each save has one turn
  // to stop as it does alone (its .part kept and said); one still on its way then is dropped, its
  // .part kept, as cancelled.
  void collect_finished() {
    const bool drop_unfinished = stop_seen_;
    stop_seen_ = stop_.stop_requested();
    for (auto it = running_.begin(); it != running_.end();) {
      running_link& running = **it;
      if (!running.file->finished() && !drop_unfinished) {
        ++it;
        continue;
      }
      std::unique_ptr<running_link> ended = std::move(*it);
      it = running_.erase(it);
      if (!ended->file->finished()) {
        end_link(ended->index, {.failure = cancelled});
        continue;
      }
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
    progress_.clear();  // standard output may share its terminal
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
  line_clearing_buffer clearing_;
  const platform::stoppable_transfer stop_;  // Ctrl+C ends the batch's saves, not the run
  bool stop_seen_ = false;                   // by the last look at the saves
  std::size_t next_ = 0;                     // the next LINK to start
  std::list<std::unique_ptr<running_link>> running_;
  std::deque<std::unique_ptr<running_link>> waiting_;  // held back: their file is on its way
  std::map<std::size_t, link_outcome> held_;           // ended, waiting for an earlier LINK's lines
  std::size_t printed_ = 0;                            // LINKs whose human lines are out
  exit_status worst_ = exit_status::success;
};

}  // namespace

exit_status get_side_by_side(command_context& context, library_store* library,
                             const std::vector<std::string>& links, int jobs,
                             transfer_runner& transfers) {
  return side_by_side(context, library, links, jobs, transfers).run();
}

}  // namespace folvanta
