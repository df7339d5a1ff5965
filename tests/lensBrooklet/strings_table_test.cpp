/*
 * Checks the shipped strings file, found through the LENSBROOKLET_STRINGS path, against the keys
 * the droplet uses. The file must parse as a dictionary. A StringTable built from it then looks up
 * each key and formats it with sample arguments of the kinds the droplet passes, unsigned and
 * signed counts or texts. The formatted text must contain the expected sample and no leftover
 * percent sign.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shared/string_table.h"

namespace lensbrook {
namespace {

// Every key the droplet shows or logs has a text, and each format shows its argument.
TEST(EngineStringsTest, EveryKeyHasATextThatShowsItsArgument) {
  // Reads the whole file into memory for parsing.
  std::ifstream file(LENSBROOKLET_STRINGS);
  std::stringstream bytes;
  bytes << file.rdbuf();
  const auto parsed = parsePropertyList(bytes.str());
  ASSERT_TRUE(parsed && parsed->isDictionary());
  const StringTable table(parsed);
  // For keys without arguments shown is empty, which any output contains, so those rows check only
  // that a text exists and has no stray percent sign. The two-argument rows expect name and reason
  // joined by a colon and a space, and the other-name row expects its second argument.
  const struct {
    const char* key;
    std::vector<FormatArgument> arguments;
    const char* shown;  // what the formatted text must contain
  } cases[] = {
      {"MODIFICATION_WARNING_TITLE", {}, ""},  {"MODIFICATION_WARNING_TEXT", {}, ""},
      {"CONTINUE", {}, ""},                    {"QUIT", {}, ""},
      {"PROCESSING_X_TIMES", {std::uint64_t{37}}, "37"},
      {"ITEM_X", {std::string("a b.tif")}, "a b.tif"},
      {"TIME_REMAINING_CALCULATING", {}, ""},  {"TIME_REMAINING_MINUTE", {}, ""},
      {"TIME_REMAINING_X_MINUTES", {std::int64_t{16}}, "16"},
      {"TIME_REMAINING_30_SECONDS", {}, ""},   {"TIME_REMAINING_10_SECONDS", {}, ""},
      {"TIME_REMAINING_5_SECONDS", {}, ""},
      {"RUNNING_SIPS_FAILED", {std::string("/p/a.jpg")}, "/p/a.jpg"},
      {"SETTING_ATTRIBUTES_FAILED", {std::string("/p/a.jpg")}, "/p/a.jpg"},
      {"CREATING_BACKUP_FAILED", {std::string("/p/a.jpg")}, "/p/a.jpg"},
      {"UNUSABLE_FORMAT_FAILED", {std::string("/p/a.jpg")}, "/p/a.jpg"},
      {"MAC_OS_X_10_3_REQUIRED_TITLE", {}, ""}, {"MAC_OS_X_10_3_REQUIRED_TEXT", {}, ""},
      {"DROPLET_INFO_TITLE", {}, ""},          {"DROPLET_INFO_TEXT", {}, ""},
      {"DROPLET_INFO_MORE_INFO_BTN", {}, ""},
      {"WRITING_REPORT_FAILED", {}, ""},       {"REPORT_TITLE", {}, ""},
      {"REPORT_TOOL_FAILED_X_TEXT", {std::uint64_t{8}}, "8"},
      {"REPORT_DATE_NOT_KEPT_X_TEXT", {std::uint64_t{8}}, "8"},
      {"REPORT_OTHER_NAME_X_TEXT", {std::uint64_t{8}}, "8"},
      {"REPORT_PASSED_OVER_X_TEXT", {std::uint64_t{8}}, "8"},
      {"REPORT_UNTOUCHED_X_TEXT", {std::uint64_t{8}}, "8"},
      {"REPORT_TOOL_FAILED_ITEM_TEXT", {std::string("a.jpg"), std::string("bad angle")}, "a.jpg: bad angle"},
      {"REPORT_DATE_NOT_KEPT_ITEM_TEXT", {std::string("a.jpg"), std::string()}, "a.jpg"},
      {"REPORT_OTHER_NAME_ITEM_TEXT", {std::string("a.tif"), std::string("a (2).jpg")}, "a (2).jpg"},
      {"REPORT_PASSED_OVER_ITEM_TEXT", {std::string("a.jpg"), std::string("a link")}, "a.jpg: a link"},
      {"REPORT_UNTOUCHED_ITEM_TEXT", {std::string("a.jpg"), std::string()}, "a.jpg"},
      {"REPORT_MORE_X_TEXT", {std::uint64_t{995}}, "995"},
      {"REPORT_LOG_FILE_TEXT", {std::string("/s/x.log")}, "/s/x.log"},
      {"REPORT_TOOL_NOT_RUN_TEXT", {}, ""},
      {"REPORT_TOOL_STATUS_X_TEXT", {std::int64_t{3}}, "3"},
      {"REPORT_NO_BACKUP_TEXT", {}, ""},       {"REPORT_NO_FORMAT_TEXT", {}, ""},
      {"REPORT_NO_RESULT_NAME_TEXT", {}, ""},  {"REPORT_LINK_OUTSIDE_TEXT", {}, ""},
      {"REPORT_OK_BUTTON", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Getting the key itself back counts as the key having no text.
    EXPECT_NE(table.text(c.key), c.key);
    const std::string shown = table.format(c.key, c.arguments);
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    // A percent sign left in the output would mean a placeholder was not filled.
    EXPECT_EQ(shown.find('%'), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace lensbrook
