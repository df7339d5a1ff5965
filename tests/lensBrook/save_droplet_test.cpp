// The save command: the four checks in their order, the conflict sheet's answers, and the hand-over
// of a valid recipe to the save sheet.
#include <gmock/gmock.h>

#include <map>
#include <stdexcept>

#include "tests/lensBrook/editor_fixture.h"

namespace lensbrook::fakes {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Adds lookup by control name over the fixture's boxes and fields, so the table rows can name
// controls as strings.
class SaveFixture : public EditorFixture {
 protected:
  // Searches the boxes one by one. An unknown name throws invalid_argument carrying that name, so
  // a misspelt row fails the test instead of silently ticking nothing.
  FakeCheckBox& box(const std::string& name) {
    for (FakeCheckBox* b : boxes()) {
      if (b->name() == name) return *b;
    }
    throw std::invalid_argument(name);
  }
  // Same lookup for text fields, with the same throw on an unknown name.
  FakeTextField& field(const std::string& name) {
    for (FakeTextField* f : fields()) {
      if (f->name() == name) return *f;
    }
    throw std::invalid_argument(name);
  }
};

// Outcome marker for a save that passes all checks. It is not an alert title key.
constexpr const char* kSaveSheet = "save sheet";

// Boxes named in ticked are set on, and texts maps field names to their contents. Every other
// control keeps the state awake() left.
struct SaveCase {
  const char* name;
  std::vector<std::string> ticked;
  std::map<std::string, std::string> texts;
  std::string outcome;  // the alert's title key, or kSaveSheet
};

void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class SaveChecksTest : public SaveFixture, public ::testing::WithParamInterface<SaveCase> {};

// The first failing check shows its sheet; otherwise the save sheet opens.
TEST_P(SaveChecksTest, Outcome) {
  // awake() creates the containers that this test dereferences. Without it theAttributes stays
  // empty, as ASaveNeverCreatesContainersThatSetUpDidNotCreate shows.
  awake();
  for (const std::string& name : GetParam().ticked) box(name).value = kControlOn;
  for (const auto& [name, text] : GetParam().texts) field(name).text = text;

  controller.saveDroplet();

  // A passing save shows no alert and exactly one save panel sheet, named "Untitled Droplet" and
  // of type "app", and it fills the argument list.
  if (GetParam().outcome == kSaveSheet) {
    EXPECT_THAT(sheets.sheets, IsEmpty());
    ASSERT_EQ(savePanel.sheets.size(), 1u);
    EXPECT_EQ(savePanel.sheets[0].initialName, "Untitled Droplet");
    EXPECT_EQ(savePanel.sheets[0].requiredType, "app");
    EXPECT_THAT(*controller.theAttributes, ::testing::Not(IsEmpty()));
    return;
  }
  EXPECT_THAT(savePanel.sheets, IsEmpty());
  ASSERT_EQ(sheets.sheets.size(), 1u);
  const Alert& alert = sheets.sheets[0].alert;
  // The stem is the title with "TITLE" removed, for example "PIXEL_ERROR_TITLE" becomes
  // "PIXEL_ERROR_", so the message key must be "PIXEL_ERROR_TEXT".
  const std::string stem = alert.title.substr(0, alert.title.size() - std::string("TITLE").size());
  EXPECT_EQ(alert.title, GetParam().outcome);
  EXPECT_EQ(alert.message, stem + "TEXT");
  EXPECT_EQ(alert.defaultButton, "OK");
  // Only the conflict alert has an alternate button and an end handler. The other alerts offer
  // only OK.
  const bool conflict = alert.title == "CONFLICT_IMAGE_ATTRIBUTES_TITLE";
  EXPECT_EQ(alert.alternateButton, conflict ? "CONFLICT_IMAGE_ATTRIBUTES_BUTTON" : "");
  EXPECT_EQ(alert.otherButton, "");
  EXPECT_EQ(bool(sheets.sheets[0].didEnd), conflict);
  // A refused save leaves the containers as the last build left them.
  EXPECT_THAT(*controller.theAttributes, IsEmpty());
}

// Title keys of the alerts, in the order the checks run: nothing to do, conflicting sizes, bad
// pixel size, bad angle.
const char* const kNoOp = "NO_IMAGE_ATTRIBUTES_TITLE";
const char* const kConflict = "CONFLICT_IMAGE_ATTRIBUTES_TITLE";
const char* const kPixel = "PIXEL_ERROR_TITLE";
const char* const kRotate = "ROTATE_ERROR_TITLE";

// The table shows that types and backup alone count as nothing to do. It also shows that two or
// more size boxes conflict before any size is read, and that sizes run from 1 to 65500, with
// leading zeros allowed but not spaces. 23170 squared (536,848,900) is accepted while 23171
// squared (536,895,241) and 30000 by 30000 are refused. A signed or fractional angle passes, while
// a word, a bare sign or two points fail, and an unticked rotation is not checked.
INSTANTIATE_TEST_SUITE_P(
    Forms, SaveChecksTest,
    ::testing::Values(
        SaveCase{"NothingTicked", {}, {}, kNoOp},
        SaveCase{"TypesAndBackupAlone", {"createBackupImage", "modifyFileTypes"}, {{"rotateImage", "90"}}, kNoOp},
        SaveCase{"EmptyArtistRemovesIt", {"modifyArtist"}, {}, kSaveSheet},
        SaveCase{"FlipAlone", {"flipVertically"}, {}, kSaveSheet},
        SaveCase{"QualityAlone", {"modifyImageQuality"}, {}, kSaveSheet},
        // The conflict is reported before any missing size.
        SaveCase{"PadAndCrop", {"modifyPadImage", "modifyCropImage"}, {}, kConflict},
        SaveCase{"ResampleAndFit", {"modifyResampleImage", "modifyResampleImageMax"},
                 {{"resampleImageHeight", "1"}, {"resampleImageMax", "2"}}, kConflict},
        SaveCase{"ThreeSizes", {"modifyPadImage", "modifyResampleImage", "modifyResampleImageMax"}, {}, kConflict},
        SaveCase{"FourSizes",
                 {"modifyPadImage", "modifyCropImage", "modifyResampleImage", "modifyResampleImageMax"}, {},
                 kConflict},
        SaveCase{"ResampleHeightOnly", {"modifyResampleImage"}, {{"resampleImageHeight", "600"}}, kSaveSheet},
        SaveCase{"ResampleWidthOnly", {"modifyResampleImage"}, {{"resampleImageWidth", "800"}}, kSaveSheet},
        SaveCase{"ResampleWithoutSizes", {"modifyResampleImage"}, {}, kPixel},
        SaveCase{"ResampleOneSideNotANumber", {"modifyResampleImage"}, {{"resampleImageWidth", "abc"}}, kPixel},
        SaveCase{"ResampleOtherSideNotANumber", {"modifyResampleImage"},
                 {{"resampleImageHeight", "600"}, {"resampleImageWidth", "6O0"}}, kPixel},
        SaveCase{"ResampleBeyondHalfAGigapixel", {"modifyResampleImage"},
                 {{"resampleImageHeight", "30000"}, {"resampleImageWidth", "30000"}}, kPixel},
        SaveCase{"PadHeightOnly", {"modifyPadImage"}, {{"padImageHeight", "10"}}, kPixel},
        SaveCase{"PadWidthOnly", {"modifyPadImage"}, {{"padImageWidth", "10"}}, kPixel},
        SaveCase{"PadSpaceAndWord", {"modifyPadImage"}, {{"padImageHeight", " "}, {"padImageWidth", "ten"}}, kPixel},
        SaveCase{"PadLargestSides", {"modifyPadImage"}, {{"padImageHeight", "65500"}, {"padImageWidth", "8192"}},
                 kSaveSheet},
        SaveCase{"PadBeyondLargestSide", {"modifyPadImage"},
                 {{"padImageHeight", "65501"}, {"padImageWidth", "10"}}, kPixel},
        SaveCase{"CropHeightOnly", {"modifyCropImage"}, {{"cropImageHeight", "10"}}, kPixel},
        SaveCase{"CropBothSides", {"modifyCropImage"}, {{"cropImageHeight", "1"}, {"cropImageWidth", "2"}}, kSaveSheet},
        SaveCase{"CropZero", {"modifyCropImage"}, {{"cropImageHeight", "0"}, {"cropImageWidth", "2"}}, kPixel},
        SaveCase{"CropNegative", {"modifyCropImage"}, {{"cropImageHeight", "-5"}, {"cropImageWidth", "2"}}, kPixel},
        SaveCase{"CropFraction", {"modifyCropImage"}, {{"cropImageHeight", "12.5"}, {"cropImageWidth", "2"}}, kPixel},
        SaveCase{"CropExponent", {"modifyCropImage"}, {{"cropImageHeight", "1e3"}, {"cropImageWidth", "2"}}, kPixel},
        SaveCase{"FitWithoutSize", {"modifyResampleImageMax"}, {}, kPixel},
        SaveCase{"FitWithSpacedSize", {"modifyResampleImageMax"}, {{"resampleImageMax", " 800"}}, kPixel},
        SaveCase{"FitWithSize", {"modifyResampleImageMax"}, {{"resampleImageMax", "0800"}}, kSaveSheet},
        SaveCase{"FitLargestSquare", {"modifyResampleImageMax"}, {{"resampleImageMax", "23170"}}, kSaveSheet},
        SaveCase{"FitBeyondHalfAGigapixel", {"modifyResampleImageMax"}, {{"resampleImageMax", "23171"}}, kPixel},
        SaveCase{"RotateWithoutAngle", {"modifyRotateImage"}, {}, kRotate},
        SaveCase{"RotateByAWord", {"modifyRotateImage"}, {{"rotateImage", "ninety"}}, kRotate},
        SaveCase{"RotateByASign", {"modifyRotateImage"}, {{"rotateImage", "-"}}, kRotate},
        SaveCase{"RotateTwoPoints", {"modifyRotateImage"}, {{"rotateImage", "1.2.3"}}, kRotate},
        SaveCase{"RotateNegative", {"modifyRotateImage"}, {{"rotateImage", "-90"}}, kSaveSheet},
        SaveCase{"RotateFraction", {"modifyRotateImage"}, {{"rotateImage", "+.5"}}, kSaveSheet},
        SaveCase{"UntickedRotationIsNotChecked", {"flipVertically"}, {{"rotateImage", "ninety"}}, kSaveSheet},
        SaveCase{"PixelAlertBeforeRotation", {"modifyPadImage", "modifyRotateImage"}, {{"padImageHeight", "5"}},
                 kPixel},
        SaveCase{"IconAlone", {"addIcon"}, {}, kSaveSheet}),
    [](const auto& info) { return std::string(info.param.name); });

// Value 2 is neither on nor off. With every box in that state nothing counts as ticked, so the
// save gets the nothing-to-do alert.
TEST_F(SaveFixture, BoxesInAMixedStateDoNotCount) {
  awake();
  for (FakeCheckBox* b : boxes()) b->value = 2;
  EXPECT_FALSE(controller.isValidDroplet());
  controller.saveDroplet();
  ASSERT_EQ(sheets.sheets.size(), 1u);
  EXPECT_EQ(sheets.sheets[0].alert.title, kNoOp);
}

// isValidDroplet turning false after the format box is unticked shows that imageFormatDidChange,
// for item 2, also turned modifyArtist off.
TEST_F(SaveFixture, MetadataBoxesClearedByTheFormatRuleNoLongerCount) {
  awake();
  modifyArtist.value = kControlOn;
  modifyImageFormat.value = kControlOn;
  imageFormat.selected = 2;
  controller.imageFormatDidChange();
  modifyImageFormat.value = kControlOff;
  EXPECT_FALSE(controller.isValidDroplet());
}

TEST_F(SaveFixture, ConflictSheetAlternateClearsAllFourSizeBoxesAndOkLeavesThem) {
  // Each pass calls awake() to start from a fresh form and clears earlier sheets, so the single
  // sheet checked is this save's.
  for (const int answer : {kAlertAlternate, kAlertDefault}) {
    awake();
    modifyResampleImage.value = kControlOn;
    modifyResampleImageMax.value = kControlOn;
    resampleImageMax.text = "800";
    flipVertically.value = kControlOn;
    sheets.sheets.clear();
    controller.saveDroplet();
    ASSERT_EQ(sheets.sheets.size(), 1u);
    // The journal is emptied after the save, so it records only what the sheet's answer does.
    journal.clear();

    // Calls the handler stored with the sheet, as the answer to the alert would.
    sheets.sheets[0].didEnd(answer);

    // The alternate answer unticks the four size boxes in the order Max, Resample, Crop, Pad, and
    // leaves the flip and the typed size alone. OK changes nothing, and neither answer opens the
    // save panel.
    if (answer == kAlertAlternate) {
      EXPECT_THAT(journal, ElementsAre("modifyResampleImageMax.setState 0",
                                       "modifyResampleImage.setState 0", "modifyCropImage.setState 0",
                                       "modifyPadImage.setState 0"));
      EXPECT_THAT(tickedBoxes(), ElementsAre("flipVertically"));
    } else {
      EXPECT_THAT(journal, IsEmpty());
      EXPECT_THAT(tickedBoxes(),
                  ElementsAre("modifyResampleImageMax", "modifyResampleImage", "flipVertically"));
    }
    EXPECT_EQ(resampleImageMax.text, "800");
    EXPECT_THAT(savePanel.sheets, IsEmpty());
  }
}

// A second save must not keep the first save's artist, backup or file types. The containers are
// refilled from empty, leaving only "-i" and an empty dictionary.
TEST_F(SaveFixture, EachSaveStartsFromEmptyContainers) {
  awake();
  modifyArtist.value = kControlOn;
  artist.text = "Ann";
  createBackupImage.value = kControlOn;
  fileTypes.selected = 7;
  controller.saveDroplet();
  EXPECT_THAT(*controller.theAttributes, ElementsAre("-s", "artist", "Ann"));
  // The two keys come from the backup box and the selected type entry.
  EXPECT_EQ(controller.theFileAttributes->size(), 2u);

  controller.resetToDefaults();
  addIcon.value = kControlOn;
  controller.saveDroplet();

  EXPECT_THAT(*controller.theAttributes, ElementsAre("-i"));
  EXPECT_THAT(*controller.theFileAttributes, IsEmpty());
  EXPECT_EQ(savePanel.sheets.size(), 2u);
}

// Without awake() the containers stay null through a save, yet the save sheet still opens.
TEST_F(SaveFixture, ASaveNeverCreatesContainersThatSetUpDidNotCreate) {
  addIcon.value = kControlOn;
  controller.saveDroplet();
  EXPECT_EQ(savePanel.sheets.size(), 1u);
  EXPECT_FALSE(controller.theAttributes);
  EXPECT_FALSE(controller.theFileAttributes);
}

// The recipe is built from the controls as they stand. The test expects item 4 of the format popup
// to give "jp2", quality item {1,1} to give "best", and typed text to be split and lower-cased.
TEST_F(SaveFixture, SaveReadsTheLiveControlsIncludingTitlesAndTypedFileTypes) {
  awake();
  modifyImageFormat.value = kControlOn;
  modifyImageQuality.value = kControlOn;
  imageFormat.selected = 4;
  imageQuality.selected = {1, 1};
  fileTypes.selected = -1;
  fileTypes.text = "CR2 nef";

  controller.saveDroplet();

  EXPECT_THAT(*controller.theAttributes,
              ElementsAre("-s", "format", "jp2", "-s", "formatOptions", "best"));
  const PropertyList& types = controller.theFileAttributes->at("NSFileTypes");
  // The droplet lower-cases each file's extension before comparing, so capitals could never match.
  EXPECT_EQ(types, PropertyList::stringArray({"cr2", "nef"}));
}

}  // namespace
}  // namespace lensbrook::fakes

namespace lensbrook {
namespace {

// The operands the image tool takes, which the checks above rely on.
TEST(ToolOperands, SizesAndAnglesAsTheToolReadsThem) {
  using Texts = std::vector<std::string>;
  // A thirty-digit angle is accepted and a thirty-one-digit one refused. For sizes, nine
  // characters with leading zeros pass and ten fail. A sign, a trailing space, a non-ASCII digit
  // or a fraction are refused.
  const std::string thirty(30, '9');
  for (const std::string& yes : Texts{"1", "65500", "007", "000000800"}) EXPECT_TRUE(isPixelSize(yes)) << yes;
  for (const std::string& no : Texts{"", "0", "65501", "0000000800", "+5", "5 ", "٥", "12.5"}) {
    EXPECT_FALSE(isPixelSize(no)) << no;
  }
  for (const std::string& yes : Texts{"90", "-90", "+90", "12.5", ".5", "5.", thirty}) {
    EXPECT_TRUE(isAngle(yes)) << yes;
  }
  for (const std::string& no : Texts{"", ".", "-", "+-5", "1e3", "inf", "nan", "1.2.3", " 90", thirty + "9"}) {
    EXPECT_FALSE(isAngle(no)) << no;
  }
}

}  // namespace
}  // namespace lensbrook
