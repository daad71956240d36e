#pragma once
// The work of reading one page once it has arrived: its parse and every XPath evaluation on it.
// However the page is made, that work stays bounded: by the page's deadline, by Ctrl+C as a fetch
// is, and by a budget of XPath operations whatever the clock says.

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/interrupt.h"
#include "site/fetch_result.h"

namespace folvanta {

// The most XPath operations (libxml2's count, about one per node visited) one evaluation may take.
// Every built-in query on a real page takes far fewer; one that would take more finds nothing.
inline constexpr std::uint64_t xpath_operation_limit = 5'000'000;

// The most XPath operations all the queries on one page may take together.
inline constexpr std::uint64_t page_operation_budget = 10'000'000;

// Elements nested deeper than this end the parse there, the rest of the page dropped (as libxml2
// itself does past its own limit); broken pages with unclosed tags stay far below it.
inline constexpr int deepest_nesting = 2048;

// The most elements a page is read with, what comes after them dropped: the tree of a page of
// tiny elements takes about 200 bytes an element. A large real page has a few tens of thousands.
inline constexpr std::uint64_t most_elements = 200'000;

// While one lives on a thread, parse_page and the queries on that thread keep to it. Ctrl+C then
// stops the reading as it stops a fetch, instead of ending the run.
class page_work {
 public:
  using clock = std::chrono::steady_clock;

  // `deadline`: the page's, counted from when its fetch began; `page_deadline` names it.
  page_work(clock::time_point deadline, std::chrono::seconds page_deadline);
  ~page_work();
  page_work(const page_work&) = delete;
  page_work& operator=(const page_work&) = delete;

  // The one on this thread; null when none lives.
  static page_work* current();

  // Whether the reading must stop now: Ctrl+C came, the deadline passed or the budget is spent.
  bool over() const;
  bool cancelled() const { return stop_.stop_requested(); }
  bool overdue() const { return clock::now() >= deadline_; }

  // Why the reading was stopped, as a fetch stopped at that point says it: Ctrl+C or the deadline.
  // Nothing when it was not (a spent budget only leaves keys that found nothing).
  std::optional<fetch_failure> failure() const;

  // How many operations the next evaluation may take, and what one took.
  std::uint64_t operations_left() const;
  void spent(std::uint64_t operations) { spent_ += operations; }

 private:
  platform::stoppable_transfer stop_;
  clock::time_point deadline_;
  std::chrono::seconds page_deadline_;
  std::uint64_t spent_ = 0;
  page_work* outer_;
};

// The operation limit of the next evaluation: the per-evaluation limit, or what is left of the
// page's budget when that is less.
std::uint64_t next_operation_limit();

}  // namespace folvanta
