#include "platform/posix/batch_log_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "tests/posix/temp_folder.h"

namespace lensbrook {
namespace {

using testing::TempFolder;

std::string stamp(int day, int second) {
  char text[32];
  std::snprintf(text, sizeof text, "2000-11-%02d 10.00.%02d", day, second);
  return text;
}

// A droplet run for a year leaves its 20 newest logs; nothing else in the folder is touched: not
// another droplet's logs (even one whose name starts with this one's), not notes, not folders.
TEST(BatchLogFiles, KeepsTheDropletsNewestLogsAndNothingElseGoes) {
  TempFolder temp;
  std::vector<std::string> old;
  for (int day = 1; day <= 25; ++day) old.push_back("Beach " + stamp(day, 0) + (day % 5 == 0 ? " 2" : "") + ".log");
  const std::vector<std::string> others = {"Beach Web " + stamp(1, 0) + ".log", "Beach " + stamp(1, 0) + ".txt",
                                           "Beach notes.log", "Beach " + stamp(1, 0) + " x.log",
                                           "Beach " + stamp(2, 1) + ".log.keep"};
  for (const auto& name : old) testing::writeText(temp / name, "old");
  for (const auto& name : others) testing::writeText(temp / name, "other");
  ASSERT_EQ(::mkdir((temp / ("Beach " + stamp(1, 1) + ".log")).c_str(), 0700), 0);

  BatchLogFiles logs({temp.path()}, "Beach");
  const auto written = logs.keepBatchLog("new list");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(testing::readText(*written), "new list");

  std::vector<std::string> expected(old.end() - 19, old.end());
  expected.push_back(std::filesystem::path(*written).filename());
  expected.insert(expected.end(), others.begin(), others.end());
  expected.push_back("Beach " + stamp(1, 1) + ".log");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(testing::namesIn(temp.path()), expected);
}

}  // namespace
}  // namespace lensbrook
