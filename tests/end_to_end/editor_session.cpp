/*
 * Drives the real lensBrook editor form for the end-to-end tests: EditorSession wires the
 * controller, the droplet writer and the desktop registration over its own file system to a window
 * it shows. Tests then type into named fields, tick boxes, pick a file-type position and press
 * Save. save waits for the save sheet and hands it to a callback, usually typeNameAndSave.
 * alertSheet finds a visible message box, and openAndRebuild reopens a droplet and regenerates
 * both of its property lists from the form. All texts come from the built editor bundle's English
 * strings.
 */
#include "tests/end_to_end/editor_session.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

#include "lensBrook/recipe_builder.h"
#include "shared/property_list.h"

namespace lensbrook::endtoend {
namespace {

StringTable editorTexts(FileSystem& files) {
  const std::optional<std::string> bytes =
      files.readFile(builtEditorBundle() + "/Contents/Resources/en.lproj/lensBrook.strings");
  // An unreadable strings file gives a StringTable built from nullopt instead of failing.
  return StringTable(bytes ? parsePropertyList(*bytes) : std::nullopt);
}

}  // namespace

std::string builtEditorBundle() { return LENSBROOK_BUNDLE_DIR; }

// Puts the applications folder, the link folder and mimeapps.list under folder, and clears the gio
// and update-desktop-database entries instead of pointing them there.
DesktopPlaces desktopPlacesIn(const std::string& folder) {
  DesktopPlaces places;
  places.applicationsDir = folder + "/applications";
  places.dropletLinksDir = folder + "/droplet-links";
  places.mimeappsList = folder + "/mimeapps.list";
  places.gio.clear();
  places.updateDesktopDatabase.clear();
  return places;
}

// The writer copies the droplet template that ships inside the built editor bundle.
EditorSession::EditorSession(Log& log, const DesktopPlaces& places)
    : texts_(editorTexts(files_)),
      registration_(files_, log, processes_, places),
      writer_({files_, log, sheets_, registration_, wallClock_},
              builtEditorBundle() + "/Contents/Resources/lens Brooklet.app", texts_),
      controller_(EditorPlatform{window_.window(), alerts_, sheets_, savePanel_, window_.notifications(),
                                 application_, systemVersion_, log},
                  EditorBundle{texts_}) {
  controller_.dropletWriter = &writer_;
  controller_.dropletReader = &reader_;
  window_.connectTo(controller_);
  controller_.awakeFromNib();
  window_.show();
  // A window that never shows only warns; the later findChild calls still work on it.
  if (!QTest::qWaitForWindowExposed(&window_)) qWarning("the editor window was not shown");
}

void EditorSession::type(const char* field, const QString& text) {
  auto* edit = window_.findChild<QLineEdit*>(field);
  if (!edit) qFatal("the form has no field %s", field);
  // keyClicks adds to whatever the field already holds.
  QTest::keyClicks(edit, text);
}

void EditorSession::click(const char* box) {
  auto* checkBox = window_.findChild<QCheckBox*>(box);
  if (!checkBox) qFatal("the form has no box %s", box);
  // click toggles, so clicking the same box twice leaves it as it was.
  checkBox->click();
}

void EditorSession::chooseFileTypes(int position) {
  auto* list = window_.findChild<QComboBox*>("fileTypes");
  if (!list) qFatal("the form has no file-type list");
  list->setCurrentIndex(position);
}

// Returns false if no visible QFileDialog child appears within qWaitFor's timeout; the deferred
// deletes are flushed so a closed sheet is gone before the next findChild.
bool EditorSession::save(const std::function<void(QFileDialog&)>& answer) {
  auto* saveButton = window_.findChild<QPushButton*>("saveButton");
  if (!saveButton) qFatal("the form has no Save button");
  QTest::mouseClick(saveButton, Qt::LeftButton);
  QFileDialog* dialog = nullptr;
  if (!QTest::qWaitFor([&] { return (dialog = window_.findChild<QFileDialog*>()) && dialog->isVisible(); }))
    return false;
  answer(*dialog);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return true;
}

void EditorSession::typeNameAndSave(QFileDialog& dialog, const QString& folder, const QString& name) {
  dialog.setDirectory(folder);
  auto* nameEdit = dialog.findChild<QLineEdit*>("fileNameEdit");
  if (!nameEdit) qFatal("the save sheet has no name field");
  // Into the field, as a click puts the user there: typing elsewhere would leave a row the sheet
  // selected for its starting name selected, and that row, not the name typed, would be saved onto.
  dialog.activateWindow();
  QApplication::setActiveWindow(&dialog);
  nameEdit->setFocus(Qt::MouseFocusReason);
  if (!nameEdit->hasFocus()) qFatal("the save sheet's name field takes no focus");
  // Removes the sheet's starting name before the typed one goes in.
  nameEdit->clear();
  // Key by key; a character no key of the test keyboard makes comes as text, as from an input method.
  for (const QChar c : name) {
    if (c.unicode() < 0x80) QTest::keyClick(nameEdit, c.toLatin1());
    else QTest::sendKeyEvent(QTest::Click, nameEdit, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
  // Return accepts the sheet with the name typed.
  QTest::keyClick(nameEdit, Qt::Key_Return);
}

QMessageBox* EditorSession::alertSheet() {
  // Message boxes left hidden from earlier saves are skipped; the first visible one is returned.
  for (QMessageBox* box : window_.findChildren<QMessageBox*>())
    if (box->isVisible()) return box;
  return nullptr;
}

std::optional<std::pair<std::string, std::string>> EditorSession::openAndRebuild(const std::string& bundle) {
  controller_.openDropletAtPath(bundle);
  // An alert after opening means the droplet was refused, so nothing is rebuilt.
  if (alertSheet()) return std::nullopt;
  // Rebuilds from the form's current values and serializes the attributes first, then the file
  // types, both as XML property lists.
  const DropletRecipe recipe = buildDropletRecipe(controller_.formValues());
  return std::pair{toXmlPropertyList(PropertyList::stringArray(recipe.attributes)),
                   toXmlPropertyList(PropertyList::dictionary(recipe.fileAttributes))};
}

}  // namespace lensbrook::endtoend
