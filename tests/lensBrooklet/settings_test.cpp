/*
 * Tests how the engine reads its two settings files from the resources folder through one
 * loadDropletAttributes call. The attributes file, an array of texts, becomes the tool's arguments
 * and picks the result's extension. The types file, a dictionary, turns on and fills the type
 * filter through its NSFileTypes entry. Each case places bytes in the fake file system, loads, and
 * checks the fields the engine fills. Bytes that fail to parse are logged once per file, while a
 * property list of the wrong kind is left unused without a log line.
 */
#include "tests/lensBrooklet/engine_fixture.h"

namespace lensbrook::testing {
namespace {

using Entries = std::map<std::string, PropertyList>;

// Wraps a raw body in the property list header and root element, for documents the PropertyList
// builders cannot produce, such as an array mixing texts with other values.
std::string xml(const std::string& body) { return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + body + "</plist>"; }

class SettingsTest : public EngineTest {};

// Only an array made entirely of texts loads; a dictionary root or a single element that is not a
// text rejects the whole file, while an empty array loads as no arguments. useFileSuffix turns on
// once any "format" token appears. The suffix comes from the token after the first such token:
// jpeg gives jpg, tiff gives tif, and the other known lower-case names stay as written. An unknown
// value or no value at all gives no suffix.
TEST_F(SettingsTest, AttributeFileGivesArgumentsAndOutputExtension) {
  const struct {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: no file
    bool loads;
    std::optional<Strings> attributes;
    bool useFileSuffix;
    std::optional<std::string> suffix;
  } cases[] = {
      {"missing", std::nullopt, false, std::nullopt, false, std::nullopt},
      {"not a property list", "<plist><array><string>-i", false, std::nullopt, false, std::nullopt},
      {"dictionary root", toXmlPropertyList(PropertyList::dictionary({})), false, std::nullopt, false, std::nullopt},
      {"a number among the texts", xml("<array><string>-i</string><integer>5</integer></array>"), false,
       std::nullopt, false, std::nullopt},
      {"empty", toXmlPropertyList(PropertyList::array({})), true, Strings{}, false, std::nullopt},
      {"no format", toXmlPropertyList(PropertyList::stringArray({"-f", "vertical"})), true,
       Strings{"-f", "vertical"}, false, std::nullopt},
      {"jpeg", toXmlPropertyList(PropertyList::stringArray({"-s", "format", "jpeg"})), true,
       Strings{"-s", "format", "jpeg"}, true, "jpg"},
      {"tiff", toXmlPropertyList(PropertyList::stringArray({"-s", "format", "tiff"})), true,
       Strings{"-s", "format", "tiff"}, true, "tif"},
      {"png", toXmlPropertyList(PropertyList::stringArray({"-s", "format", "png"})), true,
       Strings{"-s", "format", "png"}, true, "png"},
      {"qtif", toXmlPropertyList(PropertyList::stringArray({"-s", "format", "qtif"})), true,
       Strings{"-s", "format", "qtif"}, true, "qtif"},
      {"webp", toXmlPropertyList(PropertyList::stringArray({"-s", "format", "webp"})), true,
       Strings{"-s", "format", "webp"}, true, "webp"},
      {"avif", toXmlPropertyList(PropertyList::stringArray({"-s", "format", "avif"})), true,
       Strings{"-s", "format", "avif"}, true, "avif"},
      {"heic", toXmlPropertyList(PropertyList::stringArray({"-s", "format", "heic"})), true,
       Strings{"-s", "format", "heic"}, true, "heic"},
      {"jxl", toXmlPropertyList(PropertyList::stringArray({"-s", "format", "jxl"})), true,
       Strings{"-s", "format", "jxl"}, true, "jxl"},
      {"upper case is unknown", toXmlPropertyList(PropertyList::stringArray({"-s", "format", "JPEG"})), true,
       Strings{"-s", "format", "JPEG"}, true, std::nullopt},
      {"first format counts", toXmlPropertyList(PropertyList::stringArray({"-s", "format", "png", "-s", "format", "jpeg"})),
       true, Strings{"-s", "format", "png", "-s", "format", "jpeg"}, true, "png"},
      {"format as a text counts too", toXmlPropertyList(PropertyList::stringArray({"-s", "artist", "format", "-s", "format", "gif"})),
       true, Strings{"-s", "artist", "format", "-s", "format", "gif"}, true, std::nullopt},
      {"format without a value", toXmlPropertyList(PropertyList::stringArray({"-s", "format"})), true,
       Strings{"-s", "format"}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file system is not reset between these cases, so the case without a file must come
    // first.
    if (c.bytes) files.addFile(std::string(kResources) + "/dropletAttributes.plist", *c.bytes);
    EXPECT_EQ(engine().loadDropletAttributes(), c.loads);
    EXPECT_EQ(engine().dropletAttributes, c.attributes);
    EXPECT_EQ(engine().useFileSuffix, c.useFileSuffix);
    EXPECT_EQ(engine().fileSuffix, c.suffix);
    // No types file is placed, so the filter stays off.
    EXPECT_FALSE(engine().useDropletTypes);
  }
}

// Filtering is on whenever the dictionary has NSFileTypes, whatever its value. Elements that are
// not texts are dropped, a single text becomes a one-item list, and any other value gives an empty
// list with filtering still on.
TEST_F(SettingsTest, TypesFileGivesTheFilter) {
  const struct {
    const char* name;
    std::optional<std::string> bytes;
    bool filters;
    Strings types;
  } cases[] = {
      {"missing", std::nullopt, false, {}},
      {"not a property list", "NSFileTypes = jpg", false, {}},
      {"array root", toXmlPropertyList(PropertyList::stringArray({"jpg"})), false, {}},
      {"empty dictionary", toXmlPropertyList(PropertyList::dictionary({})), false, {}},
      {"backup only", toXmlPropertyList(PropertyList::dictionary({{"NSBackupImage", PropertyList::string("1")}})), false, {}},
      {"listed", toXmlPropertyList(PropertyList::dictionary({{"NSFileTypes", PropertyList::stringArray({"tif", "tiff"})}})),
       true, {"tif", "tiff"}},
      {"empty list", toXmlPropertyList(PropertyList::dictionary({{"NSFileTypes", PropertyList::array({})}})), true, {}},
      // A damaged list must narrow the filter, never drop it.
      {"a number among the texts",
       xml("<dict><key>NSFileTypes</key><array><true/><string>jpg</string></array></dict>"),
       true, {"jpg"}},
      {"a number instead of a list", xml("<dict><key>NSFileTypes</key><integer>1</integer></dict>"), true, {}},
      {"one text instead of a list", toXmlPropertyList(PropertyList::dictionary({{"NSFileTypes", PropertyList::string("png")}})),
       true, {"png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bytes) files.addFile(std::string(kResources) + "/dropletTypes.plist", *c.bytes);
    // The attribute file's failure does not stop the types file from being read.
    EXPECT_FALSE(engine().loadDropletAttributes());
    EXPECT_EQ(engine().useDropletTypes, c.filters);
    EXPECT_EQ(engine().dropletTypes, c.types);
    // fileAttributes holds the types file's dictionary whenever that file parsed as one, even
    // without NSFileTypes. The expectation recognises a dictionary by the dict tag in the bytes.
    EXPECT_EQ(engine().fileAttributes.has_value(), c.bytes && c.bytes->find("<dict") != std::string::npos);
  }
}

// Bytes that fail to parse are logged as unreadable, one line per file with the types file first.
// This includes arrays nested 100,000 deep, which must be refused. A well-formed list of the wrong
// kind is ignored without a line.
TEST_F(SettingsTest, SettingsFileThatIsNoPropertyListIsUsedAsMissingWithOneLogLine) {
  std::string opening, closing;
  // Matching open and close tags, so the document is well formed except for its depth.
  for (int i = 0; i < 100'000; ++i) {
    opening += "<array>";
    closing += "</array>";
  }
  const std::string deep = opening + closing;
  const struct {
    const char* name;
    std::optional<std::string> bytes;
    bool logged;
  } cases[] = {
      {"missing", std::nullopt, false},
      {"damaged", "<plist><array><string>-i", true},
      {"nested a hundred thousand levels", xml(deep), true},
      {"of the wrong kind", toXmlPropertyList(PropertyList::string("-i")), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset per case, because each case writes both files.
    files = fakes::VirtualFileSystem();
    log.lines.clear();
    // The same bytes go to both files, so the handling of each is checked in one pass.
    for (const char* name : {"/dropletAttributes.plist", "/dropletTypes.plist"}) {
      if (c.bytes) files.addFile(std::string(kResources) + name, *c.bytes);
    }
    // No case here has a usable file, so nothing loads and neither the filter nor the attributes
    // appear.
    EXPECT_FALSE(engine().loadDropletAttributes());
    EXPECT_FALSE(engine().useDropletTypes);
    EXPECT_FALSE(engine().fileAttributes);
    const std::string resources = kResources;
    const Strings lines = {"unreadable: " + resources + "/dropletTypes.plist",
                           "unreadable: " + resources + "/dropletAttributes.plist"};
    EXPECT_EQ(log.lines, c.logged ? lines : Strings{});
  }
}

}  // namespace
}  // namespace lensbrook::testing
