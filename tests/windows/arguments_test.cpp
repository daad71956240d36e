// Arguments and environment variables reach the program as UTF-8, whatever the ANSI code page.
#include "platform/arguments.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace folvanta::platform {
namespace {

TEST(EnvironmentVariable, GivesTheValueAsUtf8) {
  SetEnvironmentVariableW(L"FOLVANTA_TEST_文件夹", L"C:\\Users\\张三\\AppData\\Roaming");
  EXPECT_EQ(environment_variable("FOLVANTA_TEST_文件夹"), "C:\\Users\\张三\\AppData\\Roaming");
  SetEnvironmentVariableW(L"FOLVANTA_TEST_文件夹", L"");
  EXPECT_EQ(environment_variable("FOLVANTA_TEST_文件夹"), "");
  SetEnvironmentVariableW(L"FOLVANTA_TEST_文件夹", nullptr);
  EXPECT_EQ(environment_variable("FOLVANTA_TEST_文件夹"), std::nullopt);
}

TEST(Utf8Arguments, ComeFromTheUtf16CommandLine) {
  char name[] = "ansi-name";
  char* argv[] = {name, nullptr};
  const std::vector<std::string> arguments = utf8_arguments(1, argv);
  ASSERT_FALSE(arguments.empty());
  // The program's own name, as the system started it, not the one handed in.
  EXPECT_NE(arguments.front(), "ansi-name");
  EXPECT_NE(arguments.front().find("folvanta_windows_tests"), std::string::npos)
      << arguments.front();
}

}  // namespace
}  // namespace folvanta::platform
