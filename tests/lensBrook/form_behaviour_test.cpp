// Set-up, automatic ticking, the format-dependent metadata rule, reset and closing.
#include <gmock/gmock.h>

#include "tests/lensBrook/editor_fixture.h"

namespace lensbrook::fakes {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using EditorFormTest = EditorFixture;

// Calls awakeFromNib directly rather than awake(), so the journal still holds the set-up calls.
TEST_F(EditorFormTest, SetUpCentresObservesCreatesEmptyContainersAndSelectsEveryFileType) {
  controller.awakeFromNib();

  // Exactly three calls, in this order: centring, selecting the first file type entry, and turning
  // on quality cell (0, 0).
  EXPECT_THAT(journal, ElementsAre("window.center", "fileTypes.selectItemAtIndex 0",
                                   "imageQuality.setState 0,0 1"));
  // Ticking the quality box alone must never save an empty quality.
  EXPECT_EQ(imageQuality.titleOfSelectedCell(), "Default");
  // Set-up asks the system version once.
  EXPECT_EQ(systemVersion.queries, 1);
  EXPECT_THAT(alerts.shown, IsEmpty());
  // Three observers in this order; the ticking tests post each of these names.
  ASSERT_EQ(notifications.observers.size(), 3u);
  EXPECT_EQ(notifications.observers[0].first, Notification::ControlTextDidChange);
  EXPECT_EQ(notifications.observers[1].first, Notification::ComboBoxSelectionDidChange);
  EXPECT_EQ(notifications.observers[2].first, Notification::PopUpButtonWillPopUp);
  // Set-up creates both recipe containers empty; on a refused system theAttributes stays unset.
  ASSERT_TRUE(controller.theAttributes && controller.theFileAttributes);
  EXPECT_THAT(*controller.theAttributes, IsEmpty());
  EXPECT_THAT(*controller.theFileAttributes, IsEmpty());
}

TEST_F(EditorFormTest, SetUpOnAnOldOrUnknownSystemShowsTheQuitAlertAndEnds) {
  // Two answers to refuse: one scripted value and no answer at all. Each pass resets the global,
  // the alerts and the terminate count so it checks only its own set-up.
  for (const auto answer : {std::optional<std::int32_t>(0x102F), std::optional<std::int32_t>()}) {
    gSystemVersion = 0;
    systemVersion.answers = {answer};
    alerts.shown.clear();
    application.terminateCalls = 0;

    controller.awakeFromNib();

    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, "MAC_OS_X_10_3_REQUIRED_TITLE");
    EXPECT_EQ(alerts.shown[0].message, "MAC_OS_X_10_3_REQUIRED_TEXT");
    EXPECT_EQ(alerts.shown[0].defaultButton, "QUIT");
    EXPECT_EQ(alerts.shown[0].alternateButton, "");
    // Terminating once, with no observers and no containers, shows set-up stops after the alert.
    EXPECT_EQ(application.terminateCalls, 1);
    EXPECT_THAT(notifications.observers, IsEmpty());
    EXPECT_FALSE(controller.theAttributes);
  }
}

// One case: the control that posts and the only box its notice should tick.
struct Ticking {
  const char* control;
  const char* box;
};

// Gives gtest a readable name for each case in failure messages.
void PrintTo(const Ticking& t, std::ostream* out) { *out << t.control << " -> " << t.box; }

class TickingTest : public EditorFixture, public ::testing::WithParamInterface<Ticking> {
 protected:
  // Maps a case's control name to the fixture's object; a name not found gives nullptr.
  const Control* control(const std::string& name) {
    if (name == "fileTypes") return &fileTypes;
    if (name == "imageFormat") return &imageFormat;
    for (FakeTextField* field : fields()) {
      if (field->name() == name) return field;
    }
    return nullptr;
  }
};

TEST_P(TickingTest, AnyNoticeFromTheControlTicksOnlyItsBox) {
  awake();
  for (const Notification notice : {Notification::ControlTextDidChange,
                                    Notification::ComboBoxSelectionDidChange,
                                    Notification::PopUpButtonWillPopUp}) {
    // Every box is unticked before each notice so only the box that notice ticked can show up.
    for (FakeCheckBox* box : boxes()) box->value = kControlOff;
    // Each of the three notice names ticks the same box, so the box depends on the posting object,
    // not on the name.
    notifications.post(notice, control(GetParam().control));
    EXPECT_THAT(tickedBoxes(), ElementsAre(GetParam().box));
  }
  // A second notice keeps the box on, and never unticks it.
  notifications.post(Notification::ControlTextDidChange, control(GetParam().control));
  EXPECT_THAT(tickedBoxes(), ElementsAre(GetParam().box));
}

// Height and width fields share one box for resampling, padding and cropping.
INSTANTIATE_TEST_SUITE_P(
    EveryObservedControl, TickingTest,
    ::testing::Values(Ticking{"fileTypes", "modifyFileTypes"}, Ticking{"artist", "modifyArtist"},
                      Ticking{"copyright", "modifyCopyright"},
                      Ticking{"description", "modifyDescription"},
                      Ticking{"rotateImage", "modifyRotateImage"},
                      Ticking{"resampleImageMax", "modifyResampleImageMax"},
                      Ticking{"resampleImageHeight", "modifyResampleImage"},
                      Ticking{"resampleImageWidth", "modifyResampleImage"},
                      Ticking{"cropImageHeight", "modifyCropImage"},
                      Ticking{"cropImageWidth", "modifyCropImage"},
                      Ticking{"padImageHeight", "modifyPadImage"},
                      Ticking{"padImageWidth", "modifyPadImage"},
                      Ticking{"imageFormat", "modifyImageFormat"}));

// A control outside the form, a null object and the unobserved quality matrix all leave the
// journal empty.
TEST_F(EditorFormTest, NoticesFromOtherControlsChangeNothing) {
  awake();
  FakeTextField stranger{"stranger", journal};
  notifications.post(Notification::ControlTextDidChange, &stranger);
  notifications.post(Notification::ControlTextDidChange, nullptr);
  notifications.post(Notification::ComboBoxSelectionDidChange, &imageQuality);
  EXPECT_THAT(journal, IsEmpty());
}

TEST_F(EditorFormTest, PickingAQualityTicksItsBoxAndNothingElse) {
  awake();
  // Quality changes arrive through this action rather than a notification, and it only turns its
  // own box on.
  controller.imageQualityDidChange();
  EXPECT_THAT(journal, ElementsAre("modifyImageQuality.setState 1"));
}

class MetadataRuleTest : public EditorFixture,
                         public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(MetadataRuleTest, GroupIsDisabledOnlyForATickedFormatWithoutMetadata) {
  const auto [position, formatTicked] = GetParam();
  // BMP and PICT, which cannot carry the texts, stand at 2 and 8.
  const bool disables = formatTicked && (position == 2 || position == 8);
  awake();
  artist.text = "Ann";
  copyright.text = "";
  description.text = "half-typ";
  modifyArtist.value = kControlOn;
  modifyDescription.value = kControlOn;
  // The group starts disabled so the journal shows either the enabling or the disabling of every
  // control.
  for (FakeCheckBox* box : {&modifyArtist, &modifyCopyright, &modifyDescription}) box->enabled = false;
  for (FakeTextField* field : {&artist, &copyright, &description}) field->enabled = false;
  modifyImageFormat.value = formatTicked ? kControlOn : kControlOff;
  // Set directly rather than through selectItemAtIndex, so the journal holds only what the
  // controller does.
  imageFormat.selected = position;

  controller.imageFormatDidChange();

  if (disables) {
    // Disabling commits each field's pending edit first, then unticks the three boxes, then
    // disables the boxes and then the fields; the texts stay.
    EXPECT_THAT(journal,
                ElementsAre("artist.validateEditing", "copyright.validateEditing",
                            "description.validateEditing", "modifyArtist.setState 0",
                            "modifyCopyright.setState 0", "modifyDescription.setState 0",
                            "modifyArtist.disable", "modifyCopyright.disable",
                            "modifyDescription.disable", "artist.disable", "copyright.disable",
                            "description.disable"));
    EXPECT_THAT(tickedBoxes(), ElementsAre("modifyImageFormat"));
  } else {
    // Otherwise the six controls are only enabled, and the ticks are kept as they were.
    EXPECT_THAT(journal, ElementsAre("modifyArtist.enable", "modifyCopyright.enable",
                                     "modifyDescription.enable", "artist.enable", "copyright.enable",
                                     "description.enable"));
    EXPECT_EQ(modifyArtist.value, kControlOn);
    EXPECT_EQ(modifyCopyright.value, kControlOff);
    EXPECT_EQ(modifyDescription.value, kControlOn);
  }
  EXPECT_EQ(artist.text, "Ann");
  EXPECT_EQ(description.text, "half-typ");
  EXPECT_EQ(imageFormat.selected, position);
}

// Thirteen positions, one per format title, each with the format box off and on: 26 cases, of
// which 2 and 8 with the box on disable.
INSTANTIATE_TEST_SUITE_P(EveryPositionWithAndWithoutTheBox, MetadataRuleTest,
                         ::testing::Combine(::testing::Range(0, 13), ::testing::Bool()));

TEST_F(EditorFormTest, ResetClearsTheFormButLeavesEnabledStatesAndRecipeAlone) {
  awake();
  for (FakeCheckBox* box : boxes()) box->value = kControlOn;
  for (FakeTextField* field : fields()) field->text = field->name() + " text";
  modifyArtist.value = 2;  // mixed state: also cleared
  modifyArtist.enabled = false;
  artist.enabled = false;
  // Non-default selections, so reset has to move each one back.
  imageFormat.selected = 8;
  imageQuality.selected = {1, 1};
  // The typed state of the combo box, index -1 with text, so reset must select entry 0 again.
  fileTypes.selected = -1;
  fileTypes.text = "raw";
  // A recipe entry reset must leave as it is.
  controller.theAttributes->push_back("-i");

  controller.resetToDefaults();

  EXPECT_THAT(tickedBoxes(), IsEmpty());
  for (FakeCheckBox* box : boxes()) EXPECT_EQ(box->value, kControlOff) << box->name();
  for (FakeTextField* field : fields()) EXPECT_EQ(field->text, "") << field->name();
  EXPECT_EQ(imageFormat.selected, 0);
  EXPECT_EQ(imageQuality.titleOfSelectedCell(), "Default");
  EXPECT_EQ(fileTypes.selected, 0);
  EXPECT_FALSE(modifyArtist.enabled);
  EXPECT_FALSE(artist.enabled);
  EXPECT_THAT(*controller.theAttributes, ElementsAre("-i"));
  // Reset ends by restoring the three selections in this order: image format, quality, file types.
  EXPECT_THAT(std::vector<std::string>(journal.end() - 3, journal.end()),
              ElementsAre("imageFormat.selectItemAtIndex 0", "imageQuality.setState 0,0 1",
                          "fileTypes.selectItemAtIndex 0"));
}

TEST_F(EditorFormTest, ClosingTheWindowEndsTheApplicationWithoutAsking) {
  awake();
  modifyArtist.value = kControlOn;
  // A ticked box makes an unsaved form, yet closing terminates with no alert and no save sheet.
  controller.windowWillClose();
  EXPECT_EQ(application.terminateCalls, 1);
  EXPECT_THAT(sheets.sheets, IsEmpty());
  EXPECT_THAT(savePanel.sheets, IsEmpty());
}

}  // namespace
}  // namespace lensbrook::fakes
