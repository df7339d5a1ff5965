// The update check's pure parts: reading version texts, reading the feed, choosing the alert.
#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale>
#include <random>

#include <gtest/gtest.h>

#include "lensBrook/update_check.h"
#include "tests/shared/nested_lists.h"

namespace lensbrook {
namespace {

struct NumberCase {
  const char* text;
  double number;
};

// Each row gives a text and the number doubleValue must read from its longest leading decimal
// prefix. For example, "1.1.2" stops at the second dot and gives 1.1. "1e" and "1e+" drop the
// incomplete exponent and give 1.0. "v2.0" and "0x10" stop at the letter. "1e400" overflows to
// infinity, and "1e-400" underflows to 0.
TEST(DoubleValue, ReadsTheLongestLeadingDecimalNumber) {
  const double inf = std::numeric_limits<double>::infinity();
  const NumberCase cases[] = {
      {"2.05", 2.05},  {"1.10", 1.1},  {"1.1.2", 1.1},   {"2.0b3", 2.0},  {"1.9", 1.9},
      {"abc", 0.0},    {"", 0.0},      {"   3.5", 3.5}, {"\t\n7", 7.0},  {"-1.5", -1.5},
      {"+2", 2.0},     {".5", 0.5},    {"5.", 5.0},      {".", 0.0},      {"-", 0.0},
      {"+.", 0.0},     {"1e3", 1000},  {"1E-2", 0.01},   {"1e", 1.0},     {"1e+", 1.0},
      {"2,5", 2.0},    {"0x10", 0.0},  {"inf", 0.0},     {"nan", 0.0},    {"10%", 10.0},
      {"%@", 0.0},     {"1 2", 1.0},   {"v2.0", 0.0},    {"007", 7.0},    {"1e400", inf},
      {"-1e400", -inf}, {"1e-400", 0.0}, {"0.000e999999999999", 0.0},
  };
  // Exact equality is intended, because both sides should come from the same correctly rounded
  // decimal conversion. The quoted text names the failing row.
  for (const NumberCase& c : cases) EXPECT_EQ(doubleValue(c.text), c.number) << '"' << c.text << '"';
}

// strtod in the "C" locale reads the same grammar, plus hexadecimal, "inf" and "nan", which the
// alphabet here cannot spell; on everything else the two must agree.
TEST(DoubleValue, AgreesWithTheCLibraryOnDecimalTexts) {
  // The dot appears twice, so it is drawn twice as often. That makes texts with several dots, such
  // as "1.2.3", more common. The "b" supplies trailing junk after a number.
  const std::string alphabet = "0123456789..eE+- \tb";
  // A fixed seed makes every run draw the same 5000 texts, so a failure can be reproduced.
  std::mt19937 random(20261211);
  for (int round = 0; round < 5000; ++round) {
    // Lengths run from 0 to 11, so the empty text is included.
    std::string text(random() % 12, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    EXPECT_EQ(doubleValue(text), std::strtod(text.c_str(), nullptr)) << '"' << text << '"';
  }
}

// The expected result holds only if doubleValue ignores the global locale's decimal point. Under a
// comma locale, a reader that honoured it would stop at the dot and give 2.0.
TEST(DoubleValue, IgnoresALocaleWithADecimalComma) {
  struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The std::locale takes ownership of the facet allocated with new. The old global locale is kept
  // so it can be put back.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  const double read = doubleValue("2.05");
  // The locale is restored before the assertion, so a failing check cannot leave the comma locale
  // in place for later tests.
  std::locale::global(previous);
  EXPECT_EQ(read, 2.05);
}

// Wraps raw key/value entries in an XML plist header and a root dictionary.
std::string xmlFeed(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
         "</dict></plist>";
}

// The four string entries a valid feed needs. Other tests add to this set or swap entries out.
const char* const kAllFour =
    "<key>newVersionNumber</key><string>2.1</string>"
    "<key>newProductURL</key><string>http://lensbrook.test/lensbrook/</string>"
    "<key>newDownloadURL</key><string>http://lensbrook.test/get.tar.gz</string>"
    "<key>newBuildNumber</key><string>210</string>";

TEST(ParseUpdateFeed, TakesTheFourTextsOfADictionary) {
  // The extra boolean key must be tolerated. The fields are compared in the order version, product
  // URL, download URL, build.
  const std::optional<UpdateFeed> feed = parseUpdateFeed(xmlFeed(std::string(kAllFour) + "<key>extra</key><true/>"));
  ASSERT_TRUE(feed);
  EXPECT_EQ(*feed, (UpdateFeed{"2.1", "http://lensbrook.test/lensbrook/", "http://lensbrook.test/get.tar.gz", "210"}));
}

TEST(ParseUpdateFeed, ReadsTheBinaryForm) {
  plist_t root = nullptr;
  const std::string xml = xmlFeed(kAllFour);
  // The return codes are not checked here; the null root check below catches a failed parse.
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
  ASSERT_NE(root, nullptr);
  char* binary = nullptr;
  uint32_t length = 0;
  // Converts the same dictionary to the binary form. The buffer that libplist allocates is copied
  // into bytes and then released with std::free.
  plist_to_bin(root, &binary, &length);
  plist_free(root);
  const std::string bytes(binary, length);
  std::free(binary);
  // rfind at position 0 is a starts-with test for the "bplist" header. It confirms that the parser
  // really receives the binary form.
  ASSERT_EQ(bytes.rfind("bplist", 0), 0u);
  const std::optional<UpdateFeed> feed = parseUpdateFeed(bytes);
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->newVersionNumber, "2.1");
}

TEST(ParseUpdateFeed, AnythingButFourTextsInADictionaryIsNoFeed) {
  const std::string noBuild =
      "<key>newVersionNumber</key><string>2.1</string><key>newProductURL</key><string>p</string>"
      "<key>newDownloadURL</key><string>d</string>";
  const std::string numberVersion =
      "<key>newVersionNumber</key><real>2.1</real><key>newProductURL</key><string>p</string>"
      "<key>newDownloadURL</key><string>d</string><key>newBuildNumber</key><string>1</string>";
  const std::string arrayURL =
      "<key>newVersionNumber</key><string>2.1</string><key>newProductURL</key><array/>"
      "<key>newDownloadURL</key><string>d</string><key>newBuildNumber</key><string>1</string>";
  // The rows are: a missing build key, a real instead of a string, an array instead of a string,
  // an array root, an HTML page, empty input, and XML cut off after 120 characters.
  const std::string cases[] = {
      xmlFeed(noBuild),
      xmlFeed(numberVersion),
      xmlFeed(arrayURL),
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>2.1</string></array></plist>",
      "<!DOCTYPE html><html><body><h1>lensBrook</h1></body></html>",
      "",
      xmlFeed(kAllFour).substr(0, 120),
      // A whole feed with one more entry nested a hundred thousand levels deep: refused, not a crash.
      xmlFeed(std::string(kAllFour) + "<key>deep</key>" + lensbrook::testing::arrays(100'000)),
  };
  for (const std::string& bytes : cases) EXPECT_FALSE(parseUpdateFeed(bytes)) << bytes;
}

// One row of the outcome table. notifyUser is true for a check the user asked for ("command") and
// false for an automatic one.
struct DecisionCase {
  const char* name;
  bool feedObtained;
  const char* feedVersion;
  const char* running;
  std::optional<std::string> ignoreVersion;
  bool notifyUser;
  UpdateAlert alert;
};

TEST(DecideUpdateAlert, FollowsTheOutcomeTable) {
  const std::optional<std::string> none;
  // Versions compare as doubleValue numbers, so "1.10" reads 1.1, which is below 1.9. "latest" and
  // "dev" both read 0. An ignored version matches only by exact text, so "1.2" does not match
  // "1.20", and "2.0b" does not match "2.0B". Matching it silences only automatic checks.
  const DecisionCase cases[] = {
      {"no feed, command", false, "", "1.0", none, true, UpdateAlert::Error},
      {"no feed, automatic", false, "", "1.0", none, false, UpdateAlert::None},
      {"equal, command", true, "2.05", "2.05", none, true, UpdateAlert::NoUpdate},
      {"equal, automatic", true, "2.05", "2.05", none, false, UpdateAlert::None},
      {"older, command", true, "1.0", "2.05", none, true, UpdateAlert::NoUpdate},
      {"older, automatic", true, "1.0", "2.05", none, false, UpdateAlert::None},
      {"1.10 is not above 1.9", true, "1.10", "1.9", none, true, UpdateAlert::NoUpdate},
      {"letters only", true, "latest", "0.1", none, true, UpdateAlert::NoUpdate},
      {"newer, command", true, "2.1", "2.05", none, true, UpdateAlert::NewUpdate},
      {"newer, automatic", true, "2.1", "2.05", none, false, UpdateAlert::NewUpdate},
      {"newer, other ignored", true, "2.1", "2.05", "2.0", false, UpdateAlert::NewUpdate},
      {"newer, ignored, command", true, "1.2", "1.1", "1.2", true, UpdateAlert::NewUpdate},
      {"newer, ignored, automatic", true, "1.2", "1.1", "1.2", false, UpdateAlert::None},
      {"ignored 1.2 is not 1.20", true, "1.20", "1.1", "1.2", false, UpdateAlert::NewUpdate},
      {"ignored text is case-sensitive", true, "2.0B", "1.0", "2.0b", false, UpdateAlert::NewUpdate},
      {"ignored empty text", true, "2.0", "1.0", "", false, UpdateAlert::NewUpdate},
      {"running letters only", true, "0.5", "dev", none, false, UpdateAlert::NewUpdate},
  };
  for (const DecisionCase& c : cases) {
    std::optional<UpdateFeed> feed;
    // Only the version differs between rows; the other three feed texts stay fixed.
    if (c.feedObtained) feed = UpdateFeed{c.feedVersion, "p", "d", "b"};
    EXPECT_EQ(decideUpdateAlert(feed, c.running, c.ignoreVersion, c.notifyUser), c.alert) << c.name;
  }
}

}  // namespace
}  // namespace lensbrook
