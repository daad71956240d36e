/*
 * Keeps the limits on reading one page within reach of code that is not handed them, through a
 * thread-local pointer to the innermost page_work. The constructor puts its object in front and
 * the destructor restores the outer one, so nested objects must end in reverse order, on their own
 * thread. Queries ask next_operation_limit, which works without a page_work too.
 */
#include "site/page_work.h"

#include <algorithm>
#include <string>

namespace folvanta {
namespace {

thread_local page_work* current_work = nullptr;

}  // namespace

page_work::page_work(clock::time_point deadline, std::chrono::seconds page_deadline)
    : deadline_(deadline), page_deadline_(page_deadline), outer_(current_work) {
  current_work = this;
}

page_work::~page_work() {
  current_work = outer_;
}

page_work* page_work::current() {
  return current_work;
}

bool page_work::over() const {
  return cancelled() || overdue() || spent_ >= page_operation_budget;
}

std::optional<fetch_failure> page_work::failure() const {
  if (cancelled()) return fetch_failure{failure_kind::cancelled, 0, "已取消 (Ctrl+C)"};
  if (overdue()) {
    return fetch_failure{failure_kind::deadline, 0,
                         "页面在 " + std::to_string(page_deadline_.count()) + " 秒内没有读完"};
  }
  return std::nullopt;
}

std::uint64_t page_work::operations_left() const {
  // One evaluation may overshoot the budget; the unsigned subtraction would then wrap to a huge
  // allowance.
  return spent_ >= page_operation_budget ? 0 : page_operation_budget - spent_;
}

std::uint64_t next_operation_limit() {
  const page_work* work = page_work::current();
  return work ? std::min(xpath_operation_limit, work->operations_left()) : xpath_operation_limit;
}

}  // namespace folvanta
