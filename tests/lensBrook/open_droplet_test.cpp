// Open Droplet: a saved droplet's recipe set back into the form, saved again byte for byte, and the
// recipes the form cannot show refused without touching it.
#include <gmock/gmock.h>

#include "lensBrook/droplet_writer.h"
#include "tests/lensBrook/editor_fixture.h"

namespace lensbrook::fakes {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Types = std::map<std::string, PropertyList>;

// Puts droplets into the virtual file system and compares their bytes with what the form saves
// after opening them.
class OpenDropletTest : public EditorFixture {
 protected:
  // Saves a droplet at `bundle` as the writer would, and returns its two files' bytes.
  std::pair<std::string, std::string> saveDroplet(const std::string& bundle, const std::vector<std::string>& attributes,
                                                  const Types& types) {
    // Both files are encoded with toXmlPropertyList, as savedAgain encodes its result, so equal
    // strings mean equal recipes.
    std::pair<std::string, std::string> bytes{toXmlPropertyList(PropertyList::stringArray(attributes)),
                                              toXmlPropertyList(PropertyList::dictionary(types))};
    files.addFile(bundle + kDropletAttributesFile, bytes.first);
    files.addFile(bundle + kDropletTypesFile, bytes.second);
    return bytes;
  }
  // What saving the form now writes, in the same two forms.
  std::pair<std::string, std::string> savedAgain() {
    // Saving here fills the two recipe containers and must raise no alert sheet; callers check the
    // save sheet it opens.
    controller.saveDroplet();
    EXPECT_THAT(sheets.sheets, IsEmpty());
    // Encodes the containers the controller just filled, so no save sheet needs answering.
    return {toXmlPropertyList(PropertyList::stringArray(*controller.theAttributes)),
            toXmlPropertyList(PropertyList::dictionary(*controller.theFileAttributes))};
  }
};

TEST_F(OpenDropletTest, OpenedRecipesSaveBackByteForByte) {
  const struct {
    std::vector<std::string> attributes;
    Types types;
  } cases[] = {
      {{"-d", "artist"}, {}},
      {{"-s", "artist", "Ann Lee", "-d", "copyright", "-s", "description", " a  b ", "-f", "horizontal", "-f",
        "vertical", "-r", "-12.5", "--resampleWidth", "640", "-i", "-s", "format", "webp", "-s",
        "formatOptions", "best"},
       {{"NSFileTypes", PropertyList::stringArray({"jpg", "jpeg"})}, {"NSBackupImage", PropertyList::string("1")}}},
      {{"-p", "600", "800", "-s", "format", "bmp"}, {{"NSFileTypes", PropertyList::stringArray({"cr2", "", "nef"})}}},
      {{"-c", "10", "20"}, {{"NSFileTypes", PropertyList::stringArray({"heic", "heif"})}}},
      {{"--resampleHeightWidthMax", "1024", "-s", "formatOptions", "low"}, {}},
      {{"-z", "480", "640"}, {{"NSFileTypes", PropertyList::stringArray({"png"})}}},
      {{"--resampleHeight", "480", "-s", "format", "jxl"}, {}},
  };
  awake();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.attributes));
    const auto written = saveDroplet("/home/ann/Shrink.app", c.attributes, c.types);
    controller.openDropletAtPath("/home/ann/Shrink.app");
    // Byte equality shows opening and saving again neither reorders options nor drops an empty
    // type or spaces.
    EXPECT_EQ(savedAgain(), written);
    ASSERT_FALSE(savePanel.sheets.empty());
    // The save sheet offers the bundle name without its extension: Shrink.app gives Shrink.
    EXPECT_EQ(savePanel.sheets.back().initialName, "Shrink");
  }
}

TEST_F(OpenDropletTest, TheFormShowsTheRecipeAndFollowsItsFormat) {
  awake();
  modifyArtist.value = kControlOn;  // from before: cleared by the opening
  saveDroplet("/d/Web.app", {"-f", "vertical", "-s", "format", "pict", "-s", "formatOptions", "high"},
              {{"NSFileTypes", PropertyList::stringArray({"tif", "tiff"})}});
  controller.openDropletAtPath("/d/Web.desktop");  // the launcher beside the bundle

  // Boxes come in the fixture's order, not the recipe's.
  EXPECT_THAT(tickedBoxes(), ElementsAre("modifyFileTypes", "modifyImageFormat", "modifyImageQuality",
                                         "flipVertically"));
  // PICT stands at title 8 and High at cell (1, 0); the tif and tiff types select combo entry 8
  // rather than setting text.
  EXPECT_EQ(imageFormat.selected, 8);
  EXPECT_EQ(imageQuality.titleOfSelectedCell(), "High");
  EXPECT_EQ(fileTypes.selected, 8);
  EXPECT_FALSE(modifyArtist.enabled) << "PICT holds no texts, as when the user picks it";
  EXPECT_FALSE(artist.enabled);
}

TEST_F(OpenDropletTest, RecipesTheFormCannotShowAreRefusedAndLeaveTheFormAlone) {
  const struct {
    const char* name;
    std::vector<std::string> attributes;
    const char* message;
  } cases[] = {
      {"unknown option", {"-i", "--padColor", "FFFFFF"}, "OPEN_ERROR_OPTION_TEXT"},
      {"format not offered", {"-s", "format", "qoi"}, "OPEN_ERROR_FORMAT_TEXT"},
      {"texts into a format without them", {"-s", "artist", "Ann", "-s", "format", "bmp"}, "OPEN_ERROR_FORMAT_TEXT"},
      {"quality as a percentage", {"-s", "formatOptions", "80"}, "OPEN_ERROR_QUALITY_TEXT"},
  };
  // The journal is cleared after each recipe is written, so only the open's own calls could show.
  awake();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sheets.sheets.clear();
    saveDroplet("/d/Hand.app", c.attributes, {});
    journal.clear();
    controller.openDropletAtPath("/d/Hand.app");
    // An empty journal shows a refusal happens before any control is touched.
    EXPECT_THAT(journal, IsEmpty()) << "never half-loaded";
    // One alert sheet per refusal, its message naming the kind of problem.
    ASSERT_EQ(sheets.sheets.size(), 1u);
    EXPECT_EQ(sheets.sheets[0].alert.title, "OPEN_ERROR_TITLE");
    EXPECT_EQ(sheets.sheets[0].alert.message, c.message);
    EXPECT_EQ(sheets.sheets[0].alert.defaultButton, "OK");
  }
}

TEST_F(OpenDropletTest, AMissingOrDamagedSettingsFileIsRefused) {
  awake();
  // Half has settings but no types file, Bad has settings that do not parse, None has neither; all
  // give the same message.
  files.addFile("/d/Half.app" + std::string(kDropletAttributesFile),
                toXmlPropertyList(PropertyList::stringArray({"-i"})));
  files.addFile("/d/Bad.app" + std::string(kDropletAttributesFile), "<plist>");
  files.addFile("/d/Bad.app" + std::string(kDropletTypesFile), toXmlPropertyList(PropertyList::dictionary({})));
  for (const char* bundle : {"/d/Half.app", "/d/Bad.app", "/d/None.app"}) {
    sheets.sheets.clear();
    controller.openDropletAtPath(bundle);
    ASSERT_EQ(sheets.sheets.size(), 1u) << bundle;
    EXPECT_EQ(sheets.sheets[0].alert.message, "OPEN_ERROR_UNREADABLE_TEXT");
  }
  // After all three refusals no control was touched since awake cleared the journal.
  EXPECT_THAT(journal, IsEmpty());
}

TEST_F(OpenDropletTest, TheOpenCommandAsksForADropletAndOpensThePickedOne) {
  awake();
  saveDroplet("/d/Flip.app", {"-f", "horizontal"}, {});
  controller.openDroplet();
  ASSERT_EQ(savePanel.openSheets.size(), 1u);
  // The open sheet asks for the app type; answering cancel loads nothing and leaves the title
  // empty.
  EXPECT_EQ(savePanel.openSheets[0].requiredType, "app");
  savePanel.openSheets[0].didEnd(kSavePanelCancel, "");
  EXPECT_THAT(journal, IsEmpty());
  EXPECT_EQ(window.title, "");

  controller.openDroplet();
  // The second open sheet, answered OK with a path, loads that droplet and titles the window with
  // its name.
  savePanel.openSheets[1].didEnd(kSavePanelOK, "/d/Flip.app");
  EXPECT_THAT(tickedBoxes(), ElementsAre("flipHorizontally"));
  EXPECT_EQ(window.title, "Flip");
  controller.openDropletAtPath("/d/None.app");
  EXPECT_EQ(window.title, "Flip") << "a droplet refused leaves the form, and its title, as they were";

  // Reset clears the title too, so the next save proposes the default name.
  controller.resetToDefaults();
  EXPECT_EQ(window.title, "");
  addIcon.value = kControlOn;
  controller.saveDroplet();
  EXPECT_EQ(savePanel.sheets.back().initialName, "Untitled Droplet") << "a reset form is a new droplet";
}

}  // namespace
}  // namespace lensbrook::fakes
