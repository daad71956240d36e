// What the console does while it waits for a typed line: other work moves on until the line comes
// or the work is done, and the line read is the same either way.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"

namespace folvanta {
namespace {

TEST(WaitingWork, RunsUntilALineArrivesAndNotOnceALineIsWaiting) {
  std::stringstream typed;
  std::ostringstream screen;
  console io(typed, screen, false);
  int turns = 0;
  io.work_while_waiting([&] {
    if (++turns == 3) typed << "0\n";  // the reader types while the work goes on
    return true;
  });
  EXPECT_EQ(io.read_line("请输入: "), "0");
  EXPECT_EQ(turns, 3);

  typed << "1\n";
  EXPECT_EQ(io.read_line("请输入: "), "1");
  EXPECT_EQ(turns, 3);  // typed ahead: nothing to wait for
  EXPECT_EQ(screen.str(), "请输入: 请输入: ");
}

TEST(WaitingWork, WorkThatIsDoneLeavesTheConsoleToWaitAsBefore) {
  std::stringstream typed;
  std::ostringstream screen;
  console io(typed, screen, false);
  int turns = 0;
  io.work_while_waiting([&] { return ++turns < 2; });
  EXPECT_THROW(io.read_line("请输入: "), end_of_input);  // nothing typed, input ends
  EXPECT_EQ(turns, 2);
}

}  // namespace
}  // namespace folvanta
