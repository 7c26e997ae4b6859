#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/foundation/SystemLog.h"

using namespace foundation;

TEST(SystemLog, OneLinePerCallWithTheProgramName) {
  std::vector<std::string> lines;
  setSystemLogHook([&](const std::string& line) { lines.push_back(line); });
  const std::string prefix = std::string(program_invocation_short_name) + "[" + std::to_string(getpid()) + "]: ";

  systemLog("balance %s %d", "EUR", 12);
  systemLog("trailing line end is ours\n");
  systemLog("%s", "from outside\nforged line\r\x1b[2J");
  systemLog("%s", std::string(1000, 'x').c_str());  // longer than the small buffer
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], prefix + "balance EUR 12");
  EXPECT_EQ(lines[1], prefix + "trailing line end is ours");
  EXPECT_EQ(lines[2], prefix + "from outside\\nforged line\\r\\x1b[2J");
  EXPECT_EQ(lines[3], prefix + std::string(1000, 'x'));
}

TEST(SystemLog, WritesToStandardErrorWithoutAHook) {
  testing::internal::CaptureStderr();
  systemLog("uninstalling %s", "kite.2.app");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, std::string(program_invocation_short_name) + "[" + std::to_string(getpid()) +
                     "]: uninstalling kite.2.app\n");
}
