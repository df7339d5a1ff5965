// The real editor form, driven offscreen as a user would: typing, opening the pop-up, picking cells.
#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "lensBrook/recipe_builder.h"
#include "platform/qt/editor/editor_window.h"
#include "platform/qt/editor/qt_alert_sheets.h"
#include "shared/system_version.h"
#include "tests/fakes/fake_services.h"
#include "tests/fakes/virtual_file_system.h"
#include "tests/lensBrook/fake_form.h"
#include "ui_EditorWindow.h"

namespace lensbrook {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds the real EditorWindow around a controller whose platform services are fakes that record
// save sheets, alerts and termination instead of acting.
class EditorWindowTest : public ::testing::Test {
 protected:
  EditorWindowTest() {
    // gSystemVersion is a process-wide global, reset so that a value from an earlier test does not
    // carry over.
    gSystemVersion = 0;
    systemVersion.answers = {0x1040};
    // The open and drop test reads droplets from the virtual file system through this reader.
    controller.dropletReader = &reader;
    // The window is wired to the controller before awakeFromNib, so the controller's start-up
    // works on the connected form.
    window.connectTo(controller);
    controller.awakeFromNib();
    window.show();
    // Waits until the window is mapped, so key clicks, pop-ups and shortcuts reach it.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // The names of the ticked boxes of the form, as the controller sees them.
  std::vector<std::string> ticked() const {
    // Collects the object name of every checked box, whether enabled or not.
    std::vector<std::string> names;
    for (const QCheckBox* box : window.findChildren<QCheckBox*>()) {
      if (box->isChecked()) names.push_back(box->objectName().toStdString());
    }
    // Sorted so that ElementsAre compares without depending on the order of the window's children.
    std::sort(names.begin(), names.end());
    return names;
  }

  Ui::EditorWindow& form() { return window.form(); }

  EditorWindow window;
  fakes::ScriptedAlerts alerts;
  QtAlertSheets sheets{&window};
  fakes::FakeSavePanel savePanel;
  fakes::FakeApplication application;
  fakes::ScriptedSystemVersion systemVersion;
  fakes::RecordingLog log;
  fakes::VirtualFileSystem files;
  DropletReader reader{files};
  // Declared last, so every fake it takes by reference is built before it and destroyed after it.
  lensBrookController controller{
      EditorPlatform{window.window(), alerts, sheets, savePanel, window.notifications(), application,
                     systemVersion, log},
      EditorBundle{StringTable()}};
};

TEST_F(EditorWindowTest, TypingIntoAFieldTicksItsBoxEvenWhenTheTextIsErasedAgain) {
  // Pairs each field with the box it should tick; the height and width fields of one operation
  // share a single box.
  const std::pair<QLineEdit*, const char*> fields[] = {
      {form().artist, "modifyArtist"},
      {form().copyright, "modifyCopyright"},
      {form().description, "modifyDescription"},
      {form().rotateImage, "modifyRotateImage"},
      {form().resampleImageMax, "modifyResampleImageMax"},
      {form().resampleImageHeight, "modifyResampleImage"},
      {form().resampleImageWidth, "modifyResampleImage"},
      {form().padImageHeight, "modifyPadImage"},
      {form().padImageWidth, "modifyPadImage"},
      {form().cropImageHeight, "modifyCropImage"},
      {form().cropImageWidth, "modifyCropImage"},
  };
  for (const auto& [field, box] : fields) {
    // Reset per field so that only this field's box can be ticked.
    controller.resetToDefaults();
    QTest::keyClicks(field, "7");
    // After "7" and Backspace the text is empty again, yet the box stays ticked: the edit counts,
    // not what it leaves behind.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_THAT(ticked(), ElementsAre(box)) << field->objectName().toStdString();
    EXPECT_EQ(field->text(), "");
  }
}

TEST_F(EditorWindowTest, TextSetByTheProgramTicksNothing) {
  // setText and setCurrentIndex are changes made by the program, not typed, so no box ticks.
  for (QLineEdit* field : window.findChildren<QLineEdit*>()) field->setText("120");
  form().fileTypes->setCurrentIndex(4);
  form().imageFormat->setCurrentIndex(3);
  EXPECT_THAT(ticked(), IsEmpty());

  QTest::keyClicks(form().artist, "Ann");
  // Reset clears ticks, text and combo index together.
  controller.resetToDefaults();
  EXPECT_THAT(ticked(), IsEmpty());
  EXPECT_EQ(form().artist->text(), "");
  EXPECT_EQ(form().fileTypes->currentIndex(), 0);
}

TEST_F(EditorWindowTest, OpeningTheFormatPopUpTicksItsBoxBeforeAnythingIsChosen) {
  form().imageFormat->setCurrentIndex(3);
  // Merely showing the pop-up ticks the box; hiding it afterwards leaves the chosen index 3
  // unchanged.
  form().imageFormat->showPopup();
  EXPECT_THAT(ticked(), ElementsAre("modifyImageFormat"));
  form().imageFormat->hidePopup();
  EXPECT_EQ(form().imageFormat->currentIndex(), 3);

  // Jumping to an entry by its first letter is a choice too.
  controller.resetToDefaults();
  // B jumps to the first entry starting with that letter, BMP. BMP is a metadata-free format,
  // which is why the artist field is disabled.
  QTest::keyClick(form().imageFormat, Qt::Key_B);
  EXPECT_THAT(ticked(), ElementsAre("modifyImageFormat"));
  EXPECT_EQ(form().imageFormat->currentText(), "BMP");
  EXPECT_FALSE(form().artist->isEnabled());
}

TEST_F(EditorWindowTest, ChoosingPictWithTheKeyboardDisablesTheMetadataGroupAndKeepsItsTexts) {
  QTest::keyClicks(form().artist, "Ann");
  form().imageFormat->setFocus();
  // Eight Down presses from index 0 reach index 8, where the format list puts PICT.
  for (int i = 0; i < 8; ++i) QTest::keyClick(form().imageFormat, Qt::Key_Down);

  EXPECT_EQ(lowercased(form().imageFormat->currentText().toStdString()), "pict");
  EXPECT_THAT(ticked(), ElementsAre("modifyImageFormat"));
  EXPECT_FALSE(form().artist->isEnabled());
  EXPECT_FALSE(form().modifyArtist->isEnabled());
  // The disabled field keeps its text, so switching back restores the user's "Ann".
  EXPECT_EQ(form().artist->text(), "Ann");

  // Home returns to index 0 and re-enables the group. The artist box that typing "Ann" had ticked
  // was cleared when the group was disabled, and it is not ticked again.
  QTest::keyClick(form().imageFormat, Qt::Key_Home);
  EXPECT_TRUE(form().artist->isEnabled());
  EXPECT_TRUE(form().modifyArtist->isEnabled());
  EXPECT_FALSE(form().modifyArtist->isChecked());

  // Unticking the format box lifts the restriction as well.
  for (int i = 0; i < 2; ++i) QTest::keyClick(form().imageFormat, Qt::Key_Down);
  EXPECT_FALSE(form().artist->isEnabled());
  // The format box is ticked by that choice, so this click unticks it.
  QTest::mouseClick(form().modifyImageFormat, Qt::LeftButton);
  EXPECT_TRUE(form().artist->isEnabled());
}

TEST_F(EditorWindowTest, FileTypesTickTheirBoxWhenPickedOrTypedAndTypedTextSelectsNoEntry) {
  QComboBox* types = form().fileTypes;
  types->setFocus();
  // Down from entry 0 selects entry 1 and ticks the box, just as a pick from the pop-up would.
  QTest::keyClick(types, Qt::Key_Down);
  EXPECT_THAT(ticked(), ElementsAre("modifyFileTypes"));
  EXPECT_EQ(controller.fileTypes->indexOfSelectedItem(), 1);

  controller.resetToDefaults();
  types->lineEdit()->selectAll();
  // Typing into the editable combo's own line edit leaves no entry selected (-1); the controller's
  // string value is the typed text.
  QTest::keyClicks(types->lineEdit(), "CR2 nef");
  EXPECT_THAT(ticked(), ElementsAre("modifyFileTypes"));
  EXPECT_EQ(controller.fileTypes->indexOfSelectedItem(), -1);
  EXPECT_EQ(controller.fileTypes->stringValue(), "CR2 nef");
  QTest::keyClick(types->lineEdit(), Qt::Key_Return);
  // Return does not add the typed text as a new entry, so the count stays at 13.
  EXPECT_EQ(types->count(), 13);

  // No completion: what is typed is what is saved, even where it begins an entry's text.
  for (const char* typed : {"tif", "jpeg", "all", "P"}) {
    controller.resetToDefaults();
    types->lineEdit()->selectAll();
    QTest::keyClicks(types->lineEdit(), typed);
    QTest::keyClick(types->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(controller.fileTypes->stringValue(), typed);
    EXPECT_EQ(controller.fileTypes->indexOfSelectedItem(), -1) << typed;
  }

  controller.resetToDefaults();
  EXPECT_EQ(controller.fileTypes->indexOfSelectedItem(), 0);
  // After the reset the shown text is again that of entry 0.
  EXPECT_EQ(types->currentText(), types->itemText(0));
}

TEST_F(EditorWindowTest, PickingAQualityTicksItsBox) {
  // Found by object name; clicking it selects the cell in the controller's quality matrix.
  auto* best = window.findChild<QRadioButton*>("qualityBest");
  ASSERT_NE(best, nullptr);
  QTest::mouseClick(best, Qt::LeftButton);
  EXPECT_THAT(ticked(), ElementsAre("modifyImageQuality"));
  EXPECT_EQ(lowercased(controller.imageQuality->titleOfSelectedCell()), "best");
  controller.resetToDefaults();
  // The reset title is compared exactly, with its capital, unlike the lowercased check above.
  EXPECT_EQ(controller.imageQuality->titleOfSelectedCell(), "Default");
}

TEST_F(EditorWindowTest, EntriesGiveTheToolsNamesWithTheMetadataFreeFormatsAt2And8) {
  const std::set<std::string> formats = {"jpeg", "tiff", "png",  "gif",  "jp2",  "bmp", "psd",
                                         "pict", "qtif", "webp", "avif", "heic", "jxl"};
  std::set<std::string> seen;
  // The collected names are lowercased and compared as a set, so neither order nor case matters
  // for the full list; indices 2, 8 and 9 are checked on their own.
  for (int i = 0; i < form().imageFormat->count(); ++i) {
    seen.insert(lowercased(form().imageFormat->itemText(i).toStdString()));
  }
  EXPECT_EQ(seen, formats);
  EXPECT_EQ(form().imageFormat->itemText(2).toLower(), "bmp");
  EXPECT_EQ(form().imageFormat->itemText(8).toLower(), "pict");
  EXPECT_EQ(form().imageFormat->itemText(9).toLower(), "webp") << "later formats come after the nine";

  const std::set<std::string> qualities = {"default", "low", "normal", "high", "best"};
  std::set<std::string> cells;
  for (QAbstractButton* cell : form().imageQuality->buttons()) {
    // withoutMnemonic strips the shortcut marker, so "&Best" compares as "best".
    cells.insert(lowercased(withoutMnemonic(cell->text()).toStdString()));
  }
  EXPECT_EQ(cells, qualities);
  EXPECT_EQ(form().fileTypes->count(), 13);
}

TEST_F(EditorWindowTest, QualityAloneSavesTheFirstQuality) {
  // Only the box is ticked and no cell is clicked, so the saved option is the first quality,
  // "default".
  form().modifyImageQuality->setChecked(true);
  QTest::mouseClick(form().saveButton, Qt::LeftButton);
  // The save goes through the fake save panel, which records a sheet rather than asking the user.
  ASSERT_EQ(savePanel.sheets.size(), 1u);
  EXPECT_THAT(*controller.theAttributes, ElementsAre("-s", "formatOptions", "default"));
}

TEST_F(EditorWindowTest, OpenedAndDroppedDropletsFillTheFormAndSaveTheSameRecipe) {
  // The recipe as stored in the droplet; the same list must come back unchanged after opening,
  // dropping and saving.
  const std::vector<std::string> attributes = {"-s", "artist", "Ann", "-r", "90", "-c", "10", "20", "-s",
                                               "format", "webp", "-s", "formatOptions", "high"};
  // The attributes and types plists live at the bundle's Contents/Resources paths in the virtual
  // file system.
  files.addFile("/d/Crop.app/Contents/Resources/dropletAttributes.plist",
                toXmlPropertyList(PropertyList::stringArray(attributes)));
  files.addFile("/d/Crop.app/Contents/Resources/dropletTypes.plist",
                toXmlPropertyList(PropertyList::dictionary({{"NSFileTypes", PropertyList::stringArray({"cr2", "nef"})}})));

  // Made active so that the Ctrl+O and Ctrl+S shortcuts are delivered to this window.
  QApplication::setActiveWindow(&window);
  QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(savePanel.openSheets.size(), 1u);
  // Ends the fake open sheet by hand, as if the user had chosen the bundle.
  savePanel.openSheets[0].didEnd(kSavePanelOK, "/d/Crop.app");
  EXPECT_EQ(form().imageFormat->currentText(), "WEBP");
  EXPECT_EQ(form().fileTypes->currentText(), "cr2 nef");
  EXPECT_EQ(form().cropImageWidth->text(), "20");
  EXPECT_TRUE(form().qualityHigh->isChecked());
  // Six boxes are ticked by the opened recipe: "-s artist", "-r", "-c", the format, its options
  // and the types plist.
  EXPECT_THAT(ticked(), ElementsAre("modifyArtist", "modifyCropImage", "modifyFileTypes", "modifyImageFormat",
                                    "modifyImageQuality", "modifyRotateImage"));

  controller.resetToDefaults();
  QMimeData data;
  // The dropped name is Crop.desktop; the saved sheet later offers "Crop" as its initial name.
  data.setUrls({QUrl::fromLocalFile("/d/Crop.desktop")});
  // The enter event is sent first, as a real drag would send it, and must be accepted before the
  // drop.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(form().fileTypes->currentText(), "cr2 nef");
  QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(savePanel.sheets.size(), 1u);
  EXPECT_EQ(savePanel.sheets[0].initialName, "Crop");
  EXPECT_EQ(*controller.theAttributes, attributes);
}

TEST_F(EditorWindowTest, EveryShortcutLetterIsUsedOnceAndEveryChoiceExplainsItself) {
  std::map<QChar, QString> letters;
  const auto take = [&letters](const QString& text) {
    // The shortcut letter is the character after the first '&' that is followed by something other
    // than a second '&'.
    const qsizetype amp = text.indexOf(QRegularExpression("&[^&]"));
    if (amp < 0) return;
    // Lowercased, so "&S" and "&s" count as the same letter.
    const QChar letter = text[amp + 1].toLower();
    EXPECT_EQ(letters.count(letter), 0u) << text.toStdString() << " and " << letters[letter].toStdString();
    letters[letter] = text;
  };
  for (const QAction* menu : form().menuBar->actions()) take(menu->text());
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) take(button->text());

  for (const QCheckBox* box : window.findChildren<QCheckBox*>()) {
    EXPECT_FALSE(box->toolTip().isEmpty()) << box->objectName().toStdString();
  }
  for (const QLineEdit* field : window.findChildren<QLineEdit*>()) {
    // The line edit inside the editable file-types combo belongs to the combo, so it is exempt
    // from needing its own tooltip.
    if (field->parent() != form().fileTypes) {
      EXPECT_FALSE(field->toolTip().isEmpty()) << field->objectName().toStdString();
    }
  }
}

TEST_F(EditorWindowTest, AWiderWindowWidensTheFields) {
  const int before = form().padImageHeight->width();
  const int rotateBefore = form().rotateImage->width();
  window.resize(window.width() + 300, window.height());
  // Lets the layout apply the new size before the widths are measured.
  QApplication::processEvents();
  EXPECT_GT(form().padImageHeight->width(), before);
  EXPECT_GT(form().rotateImage->width(), rotateBefore);
}

TEST_F(EditorWindowTest, ARefusedSaveShowsASheetOnTheWindowAndItsAnswerReachesTheController) {
  form().modifyPadImage->setChecked(true);
  // Padding and cropping together conflict, so the save is refused with an alert instead of a save
  // sheet.
  form().modifyCropImage->setChecked(true);
  QTest::mouseClick(form().saveButton, Qt::LeftButton);

  auto* sheet = window.findChild<QMessageBox*>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  // The controller's StringTable is built empty, and the texts shown are the keys themselves, so
  // the test compares keys.
  EXPECT_EQ(sheet->text(), "CONFLICT_IMAGE_ATTRIBUTES_TITLE");
  EXPECT_EQ(sheet->informativeText(), "CONFLICT_IMAGE_ATTRIBUTES_TEXT");
  QAbstractButton* clear = nullptr;
  for (QAbstractButton* button : sheet->buttons()) {
    if (button->text() == "CONFLICT_IMAGE_ATTRIBUTES_BUTTON") clear = button;
  }
  ASSERT_NE(clear, nullptr);
  clear->click();
  // Deletes the closed box so that findChild below finds none.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  EXPECT_THAT(ticked(), IsEmpty());
  EXPECT_EQ(window.findChild<QMessageBox*>(), nullptr);
  EXPECT_THAT(savePanel.sheets, IsEmpty());
}

TEST_F(EditorWindowTest, SaveAndResetAnswerTheirShortcuts) {
  QApplication::setActiveWindow(&window);
  form().flipVertically->setChecked(true);
  QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(savePanel.sheets.size(), 1u);
  // Flipping vertically is saved as "-f vertical".
  EXPECT_THAT(*controller.theAttributes, ElementsAre("-f", "vertical"));

  QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
  EXPECT_THAT(ticked(), IsEmpty());
}

TEST_F(EditorWindowTest, ClosingTheWindowEndsTheApplication) {
  window.close();
  // Closing the window reaches the fake application's terminate exactly once.
  EXPECT_EQ(application.terminateCalls, 1);
}

TEST_F(EditorWindowTest, TheWindowFitsASmallLaptopScreen) {
  // The frame geometry includes the window decorations, so the whole window must fit.
  const QSize size = window.frameGeometry().size();
  EXPECT_LE(size.width(), 1366);
  EXPECT_LE(size.height(), 768 - 40);  // room for a panel
  // Set LENSBROOK_GRAB_DIR to keep a picture of the form for a look.
  const QString dir = qEnvironmentVariable("LENSBROOK_GRAB_DIR");
  if (!dir.isEmpty()) window.grab().save(dir + "/editor_window.png");
}

}  // namespace
}  // namespace lensbrook
