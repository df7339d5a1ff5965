/*
 * Tests the property-list reader and writer. XML output must parse back equal, and binary input
 * written by libplist must read. The reader must refuse bytes that are no property list. Mixed
 * arrays must give no string array, and nesting past kDeepestPropertyList must be refused in both
 * forms. Tricks that hide closing tags must not lower the measured depth, and shared binary
 * objects must be measured once.
 */
#include "shared/property_list.h"
#include "shared/property_list_depth.h"
#include "tests/shared/nested_lists.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>

using lensbrook::PropertyList;
using lensbrook::parsePropertyList;
using lensbrook::toXmlPropertyList;

TEST(PropertyListTest, XmlRoundTripKeepsTextsExactly) {
  const PropertyList recipe = PropertyList::stringArray(
      {"-s", "artist", "  Zoë & <Ann> \"quoted\"  ", "", "--resampleHeightWidthMax", "800"});
  const PropertyList types = PropertyList::dictionary(
      {{"NSFileTypes", PropertyList::stringArray({"tif", "tiff"})}, {"NSBackupImage", PropertyList::string("1")}});
  // Equality after the round trip shows that spaces, an empty string, markup characters and
  // non-ASCII text survive unchanged, and that an empty dictionary survives too.
  for (const PropertyList& value : {recipe, types, PropertyList::dictionary({})}) {
    const std::string xml = toXmlPropertyList(value);
    EXPECT_NE(xml.find("<?xml"), std::string::npos);
    EXPECT_EQ(parsePropertyList(xml), value);
  }
}

TEST(PropertyListTest, ReadsBinaryForm) {
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "newVersionNumber", plist_new_string("2.1"));
  plist_dict_set_item(dict, "count", plist_new_uint(3));
  char* bin = nullptr;
  uint32_t length = 0;
  // plist_to_bin allocates the buffer, so it is freed with std::free once copied into the string,
  // and the dictionary is freed separately.
  plist_to_bin(dict, &bin, &length);
  const auto parsed = parsePropertyList(std::string(bin, length));
  std::free(bin);
  plist_free(dict);
  ASSERT_TRUE(parsed);
  ASSERT_NE(parsed->find("newVersionNumber"), nullptr);
  EXPECT_EQ(parsed->find("newVersionNumber")->text, "2.1");
  // An integer has no text form here, so it reads as kind Other.
  EXPECT_EQ(parsed->find("count")->kind, PropertyList::Kind::Other);
}

TEST(PropertyListTest, RejectsWhatIsNoPropertyList) {
  // The cases are empty input, plain text, HTML, the binary magic with no trailer, and XML left
  // open.
  for (const char* bytes : {"", "hello", "<html><body>404</body></html>", "bplist00\x01", "<plist><array><string>"}) {
    EXPECT_FALSE(parsePropertyList(bytes)) << bytes;
  }
}

TEST(PropertyListTest, StringArrayRefusesOtherElements) {
  const auto mixed = parsePropertyList(
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>-i</string><integer>3</integer></array></plist>");
  ASSERT_TRUE(mixed);
  EXPECT_TRUE(mixed->isArray());
  // The mixed array still reads as an array, but asStringArray gives nothing for it, as it does
  // for a dictionary.
  EXPECT_FALSE(mixed->asStringArray());
  EXPECT_FALSE(PropertyList::dictionary({}).asStringArray());
  EXPECT_EQ(PropertyList::stringArray({"a"}).asStringArray(), std::vector<std::string>{"a"});
}

using lensbrook::testing::arrays;
using lensbrook::testing::nestedBinary;
using lensbrook::testing::nestedXml;

TEST(PropertyListTest, NestingBeyondTheLimitIsRefusedBeforeParsing) {
  using lensbrook::kDeepestPropertyList;
  // <plist> is a level of its own in the XML form.
  const std::string fewTexts = "<string>a</string><string>b</string>";
  std::string closings;
  // These kDeepestPropertyList closing tags are hidden in a comment, in CDATA or in a declaration;
  // counting them would make the levels seem to fall back.
  for (std::size_t i = 0; i < kDeepestPropertyList; ++i) closings += "</array>";
  const struct {
    const char* name;
    std::string bytes;
    bool reads;
  } cases[] = {
      {"xml at the limit", nestedXml(kDeepestPropertyList - 1), true},
      {"xml one level more", nestedXml(kDeepestPropertyList), false},
      {"xml a hundred thousand levels", nestedXml(100'000), false},
      {"xml texts inside the last level", nestedXml(kDeepestPropertyList - 2, fewTexts), true},
      {"xml dictionaries",
       "<plist><dict><key>a</key><dict><key>b</key><dict><key>c</key><string>d</string></dict></dict></dict></plist>",
       true},
      // Closing tags that a reader passes over must not make room for more levels.
      {"xml closings in a comment", nestedXml(kDeepestPropertyList / 2, "<!-- " + closings + " -->" + arrays(kDeepestPropertyList / 2)), false},
      {"xml closings in CDATA", nestedXml(kDeepestPropertyList - 1, "<string><![CDATA[" + closings + "]]></string>"), false},
      {"xml closings in a declaration", "<!DOCTYPE plist [" + closings + "]>" + nestedXml(kDeepestPropertyList), false},
      {"binary at the limit", nestedBinary(kDeepestPropertyList), true},
      {"binary one level more", nestedBinary(kDeepestPropertyList + 1), false},
      {"binary a hundred thousand levels", nestedBinary(100'000), false},
      {"binary list that holds itself", nestedBinary(3, 1, true), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parsePropertyList(c.bytes).has_value(), c.reads);
  }
}

TEST(PropertyListTest, SharedBinaryObjectsAreMeasuredOnce) {
  // Sixty arrays, each holding the next one twice: 2^59 paths to walk one by one, sixty levels.
  const std::string bytes = nestedBinary(60, 2);
  EXPECT_TRUE(lensbrook::nestsWithin(bytes, 60));
  EXPECT_FALSE(lensbrook::nestsWithin(bytes, 59));
  // Eight levels, each shared twice, still parse, so repeated references to one object are
  // accepted.
  EXPECT_TRUE(parsePropertyList(nestedBinary(8, 2)).has_value());
}
