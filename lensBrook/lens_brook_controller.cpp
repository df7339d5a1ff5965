/*
 * Runs the droplet editor's form: set-up after the window loads, ticking a box when its control
 * changes, greying the metadata texts for formats that cannot carry them, and reset. Saving reads
 * the form into a DropletForm and stops at an alert sheet if findFormProblem reports a problem;
 * otherwise it refills theAttributes and theFileAttributes and opens the save sheet, whose end
 * hands those containers to dropletWriter. Opening reads a saved recipe, checks that the popup and
 * radio matrix can show it, then resets the form and applies it. The remaining commands forward to
 * updateChecker and editorStartup.
 */
#include "lensBrook/lens_brook_controller.h"

#include <optional>
#include <utility>

#include "lensBrook/recipe_builder.h"
#include "shared/system_version.h"

namespace lensbrook {

namespace {

// The box must already be set by the window loader; any state other than kControlOn reads as
// unticked.
bool isTicked(const CheckBox* box) { return box->state() == kControlOn; }

// The form lists the two output formats that cannot carry the metadata texts (BMP and PICT) at these
// positions.
bool formatDropsMetadata(int position) { return position == 2 || position == 8; }

}  // namespace

// The control pointers are still null here, so nothing may touch a control before awakeFromNib().
lensBrookController::lensBrookController(EditorPlatform platform, EditorBundle bundle)
    : platform_(platform), bundle_(std::move(bundle)) {}

void lensBrookController::awakeFromNib() {
  platform_.window.center();
  // A refused system version ends set-up here: no observers are added and both containers stay
  // missing, so a later save hands the writer null containers.
  if (!passesSystemVersionGate(platform_.systemVersion, platform_.alerts, platform_.application,
                               bundle_.texts)) {
    return;
  }
  // One observer serves all three notifications, and controlDidChange picks the box from the
  // sending control. It captures this, so the controller must outlive the registrations.
  const auto observer = [this](const Control* object) { controlDidChange(object); };
  platform_.notifications.addObserver(Notification::ControlTextDidChange, observer);
  platform_.notifications.addObserver(Notification::ComboBoxSelectionDidChange, observer);
  platform_.notifications.addObserver(Notification::PopUpButtonWillPopUp, observer);
  // Set-up is the only place the containers are created; saveDroplet only refills them.
  theAttributes.emplace();
  theFileAttributes.emplace();
  // Entry 0 accepts every type, and buildDropletRecipe writes no "NSFileTypes" entry for it.
  fileTypes->selectItemAtIndex(0);
  // A quality is always chosen, so ticking its box alone never saves an empty one.
  imageQuality->setStateOfCellAtRowColumn(0, 0, kControlOn);
}

void lensBrookController::windowWillClose() { platform_.application.terminate(); }

void lensBrookController::resetToDefaults() {
  for (CheckBox* box : {modifyFileTypes, flipHorizontally, flipVertically, addIcon, createBackupImage,
                        modifyArtist, modifyCopyright, modifyDescription, modifyRotateImage,
                        modifyResampleImageMax, modifyResampleImage, modifyCropImage, modifyPadImage,
                        modifyImageFormat, modifyImageQuality}) {
    // Unticking here is what keeps hidden size and metadata fields out of the next recipe; their
    // texts are cleared just below.
    box->setState(kControlOff);
  }
  for (TextField* field : {padImageHeight, padImageWidth, resampleImageHeight, resampleImageWidth,
                           resampleImageMax, artist, copyright, description, cropImageHeight,
                           cropImageWidth, rotateImage}) {
    field->setStringValue("");
  }
  // These restore the same defaults set-up chose, so a reset form builds the same recipe as a
  // fresh one.
  imageFormat->selectItemAtIndex(0);
  imageQuality->setStateOfCellAtRowColumn(0, 0, kControlOn);
  fileTypes->selectItemAtIndex(0);
  // With "" there is no '/', so the whole empty string is kept, the title is empty and the save
  // sheet offers "Untitled Droplet".
  editDroplet("");
}

void lensBrookController::editDroplet(const std::string& bundlePath) {
  // find_last_of gives npos when there is no '/', and npos + 1 wraps to 0, so the whole path is
  // kept. For example "/Droplets/Shrink.app" gives "Shrink.app".
  const std::string name = bundlePath.substr(bundlePath.find_last_of('/') + 1);
  // Only an exact, case-sensitive ".app" ending is cut: "Shrink.app" becomes "Shrink", while
  // "Shrink.APP" stays whole.
  dropletName_ = name.ends_with(".app") ? name.substr(0, name.size() - 4) : name;
  platform_.window.setTitle(dropletName_);
}

void lensBrookController::setMetadataGroupEnabled(bool enabled) {
  if (!enabled) {
    // Commit text still being typed, so it is kept while the field is disabled.
    for (TextField* field : {artist, copyright, description}) field->validateEditing();
    // Unticking while disabling means the recipe cannot ask for texts the chosen format drops.
    // Enabling again does not re-tick them, so the user has to choose again.
    for (CheckBox* box : {modifyArtist, modifyCopyright, modifyDescription}) box->setState(kControlOff);
  }
  for (CheckBox* box : {modifyArtist, modifyCopyright, modifyDescription}) box->setEnabled(enabled);
  for (TextField* field : {artist, copyright, description}) field->setEnabled(enabled);
}

void lensBrookController::imageFormatDidChange() {
  // For example, with the format box ticked and entry 2 (BMP) chosen, the group is disabled.
  // Unticking the format box re-enables it whatever entry is selected.
  const bool dropsMetadata =
      isTicked(modifyImageFormat) &&
      formatDropsMetadata(imageFormat->indexOfSelectedItem());
  setMetadataGroupEnabled(!dropsMetadata);
}

// Choosing a quality only ever ticks its box; unticking is left to the user.
void lensBrookController::imageQualityDidChange() { modifyImageQuality->setState(kControlOn); }

void lensBrookController::controlDidChange(const Control* object) {
  struct Ticking {
    const Control* control;
    const Control* otherControl;  // the second size field of a pair, if any
    CheckBox* box;
  };
  // The table is built on each call from the current control pointers. Either field of a size pair
  // ticks the pair's one box, and controls not listed, such as imageQuality, are ignored.
  const Ticking ticking[] = {
      {fileTypes, nullptr, modifyFileTypes},
      {artist, nullptr, modifyArtist},
      {copyright, nullptr, modifyCopyright},
      {description, nullptr, modifyDescription},
      {rotateImage, nullptr, modifyRotateImage},
      {resampleImageMax, nullptr, modifyResampleImageMax},
      {resampleImageHeight, resampleImageWidth, modifyResampleImage},
      {cropImageHeight, cropImageWidth, modifyCropImage},
      {padImageHeight, padImageWidth, modifyPadImage},
      {imageFormat, nullptr, modifyImageFormat},
  };
  // Rejecting null first matters: rows with no second field hold nullptr there, which a null
  // sender would otherwise match.
  if (object == nullptr) return;
  for (const Ticking& row : ticking) {
    if (object == row.control || object == row.otherControl) {
      row.box->setState(kControlOn);
      return;
    }
  }
}

namespace {

// Each box and text field of the form beside the value it holds in a DropletForm.
const std::pair<CheckBox* lensBrookController::*, bool DropletForm::*> kBoxValues[] = {
    {&lensBrookController::modifyArtist, &DropletForm::modifyArtist},
    {&lensBrookController::modifyCopyright, &DropletForm::modifyCopyright},
    {&lensBrookController::modifyDescription, &DropletForm::modifyDescription},
    {&lensBrookController::flipHorizontally, &DropletForm::flipHorizontally},
    {&lensBrookController::flipVertically, &DropletForm::flipVertically},
    {&lensBrookController::modifyRotateImage, &DropletForm::modifyRotateImage},
    {&lensBrookController::modifyPadImage, &DropletForm::modifyPadImage},
    {&lensBrookController::modifyCropImage, &DropletForm::modifyCropImage},
    {&lensBrookController::modifyResampleImageMax, &DropletForm::modifyResampleImageMax},
    {&lensBrookController::modifyResampleImage, &DropletForm::modifyResampleImage},
    {&lensBrookController::addIcon, &DropletForm::addIcon},
    {&lensBrookController::modifyImageFormat, &DropletForm::modifyImageFormat},
    {&lensBrookController::modifyImageQuality, &DropletForm::modifyImageQuality},
    {&lensBrookController::createBackupImage, &DropletForm::createBackupImage},
};
// Member pointers pair each control with its DropletForm field, so formValues and setFormValues
// walk the same rows. A field missing from these tables is neither read on save nor restored on
// open.
const std::pair<TextField* lensBrookController::*, std::string DropletForm::*> kFieldValues[] = {
    {&lensBrookController::artist, &DropletForm::artist},
    {&lensBrookController::copyright, &DropletForm::copyright},
    {&lensBrookController::description, &DropletForm::description},
    {&lensBrookController::rotateImage, &DropletForm::rotateImage},
    {&lensBrookController::padImageHeight, &DropletForm::padImageHeight},
    {&lensBrookController::padImageWidth, &DropletForm::padImageWidth},
    {&lensBrookController::cropImageHeight, &DropletForm::cropImageHeight},
    {&lensBrookController::cropImageWidth, &DropletForm::cropImageWidth},
    {&lensBrookController::resampleImageMax, &DropletForm::resampleImageMax},
    {&lensBrookController::resampleImageHeight, &DropletForm::resampleImageHeight},
    {&lensBrookController::resampleImageWidth, &DropletForm::resampleImageWidth},
};

// The entry whose title, lower-cased, is `name` (what the builder writes for it), or -1.
int positionOfName(const PopUpButton& popUp, const std::string& name) {
  // Only the title is lower-cased. A name holding a capital, such as "PNG", never matches, while a
  // title "PNG" matches "png".
  for (int i = 0; i < popUp.numberOfItems(); ++i) {
    if (lowercased(popUp.itemTitleAtIndex(i)) == name) return i;
  }
  // -1 makes openDropletAtPath refuse the droplet with the format message.
  return -1;
}

std::optional<std::pair<int, int>> cellOfName(const RadioMatrix& matrix, const std::string& name) {
  // The search goes row by row, so the first matching cell wins if two titles agree.
  for (int row = 0; row < matrix.numberOfRows(); ++row) {
    for (int column = 0; column < matrix.numberOfColumns(); ++column) {
      const std::string title = matrix.titleOfCellAtRowColumn(row, column);
      // Untitled cells are skipped, so an empty name never selects a blank cell.
      if (!title.empty() && lowercased(title) == name) return std::pair{row, column};
    }
  }
  return std::nullopt;
}

}  // namespace

DropletForm lensBrookController::formValues() const {
  DropletForm form;
  for (const auto& [box, value] : kBoxValues) form.*value = isTicked(this->*box);
  for (const auto& [field, value] : kFieldValues) form.*value = (this->*field)->stringValue();
  // Both the index and the typed text are kept; the builder uses the text only when the index is
  // not one of its fixed entries, such as -1.
  form.fileTypesIndex = fileTypes->indexOfSelectedItem();
  form.fileTypesText = fileTypes->stringValue();
  form.imageFormatTitle = imageFormat->titleOfSelectedItem();
  form.imageQualityTitle = imageQuality->titleOfSelectedCell();
  return form;
}

bool lensBrookController::isValidDroplet() const { return asksForImageOperation(formValues()); }

void lensBrookController::showFormAlert(const char* titleKey, const char* messageKey,
                                        const char* alternateKey, AlertSheets::DidEnd didEnd) {
  Alert alert;
  alert.title = bundle_.texts.text(titleKey);
  alert.message = bundle_.texts.text(messageKey);
  alert.defaultButton = bundle_.texts.text("OK");
  // A null key gives a one-button alert.
  if (alternateKey != nullptr) alert.alternateButton = bundle_.texts.text(alternateKey);
  platform_.sheets.beginAlertSheet(alert, std::move(didEnd));
}

void lensBrookController::saveDroplet() {
  const DropletForm form = formValues();
  // Any reported problem ends the save at its alert, leaving both containers holding the last
  // accepted recipe.
  switch (findFormProblem(form)) {
    case FormProblem::NoOperation:
      return showFormAlert("NO_IMAGE_ATTRIBUTES_TITLE", "NO_IMAGE_ATTRIBUTES_TEXT", nullptr, {});
    case FormProblem::ConflictingSizes:
      return showFormAlert("CONFLICT_IMAGE_ATTRIBUTES_TITLE", "CONFLICT_IMAGE_ATTRIBUTES_TEXT",
                           "CONFLICT_IMAGE_ATTRIBUTES_BUTTON", [this](int returnCode) {
                             conflictingSheetDidEndReturnCodeContextInfo(returnCode);
                           });
    case FormProblem::MissingPixelSize:
      return showFormAlert("PIXEL_ERROR_TITLE", "PIXEL_ERROR_TEXT", nullptr, {});
    case FormProblem::MissingRotation:
      return showFormAlert("ROTATE_ERROR_TITLE", "ROTATE_ERROR_TEXT", nullptr, {});
    case FormProblem::None:
      break;
  }
  // The containers are refilled, never created here: containers that set-up did not create stay
  // missing, and the writer reports that.
  DropletRecipe recipe = buildDropletRecipe(form);
  // Each accepted save replaces the whole previous recipe rather than merging with it.
  if (theAttributes) *theAttributes = std::move(recipe.attributes);
  if (theFileAttributes) *theFileAttributes = std::move(recipe.fileAttributes);
  platform_.savePanel.beginSaveSheet(dropletName_.empty() ? "Untitled Droplet" : dropletName_, "app",
                                     [this](int returnCode, const std::string& filename) {
                                       didEndSaveSheetReturnCodeContextInfo(returnCode, filename);
                                     });
}

void lensBrookController::conflictingSheetDidEndReturnCodeContextInfo(int returnCode) {
  if (returnCode != kAlertAlternate) return;
  for (CheckBox* box : {modifyResampleImageMax, modifyResampleImage, modifyCropImage, modifyPadImage}) {
    box->setState(kControlOff);
  }
}

// The containers are read now, as they stand when the sheet ends.
void lensBrookController::didEndSaveSheetReturnCodeContextInfo(int returnCode, const std::string& filename) {
  // A container that was never created is passed as nullptr. dropletWriter must be set by now,
  // since it is used without a check.
  const SaveOutcome outcome =
      dropletWriter->didEndSaveSheetReturnCodeContextInfo(returnCode, filename, theAttributes ? &*theAttributes : nullptr,
                                                          theFileAttributes ? &*theFileAttributes : nullptr);
  // Only a completed save makes the form edit the new bundle; "/Droplets/Shrink.app" retitles the
  // window "Shrink".
  if (outcome == SaveOutcome::Saved) editDroplet(filename);
}

void lensBrookController::openDroplet() {
  platform_.savePanel.beginOpenSheet("app", [this](int returnCode, const std::string& filename) {
    // A cancelled open sheet leaves the form as it was.
    if (returnCode == kSavePanelOK) openDropletAtPath(filename);
  });
}

void lensBrookController::showOpenProblem(const std::string& messageKey, const std::string& detail) {
  Alert alert;
  alert.title = bundle_.texts.text("OPEN_ERROR_TITLE");
  // The detail, such as an option or a format title, is the message's one argument.
  alert.message = bundle_.texts.format(messageKey, {detail});
  alert.defaultButton = bundle_.texts.text("OK");
  platform_.sheets.beginAlertSheet(alert, {});
}

void lensBrookController::openDropletAtPath(const std::string& path) {
  const RecipeReading reading = dropletReader->readDropletAtPath(path);
  // A recipe the reader refuses never reaches the form, so the user's current choices survive.
  if (!reading.form) return showOpenProblem(reading.problemKey, reading.detail);
  const DropletForm& form = *reading.form;

  // A recipe with no format falls back to entry 0, as after a reset.
  const int formatPosition = form.modifyImageFormat ? positionOfName(*imageFormat, form.imageFormatTitle) : 0;
  // The metadata rule never lets the form ask for texts in a format that cannot hold them.
  const bool asksForTexts = form.modifyArtist || form.modifyCopyright || form.modifyDescription;
  // The form could never build a text-dropping format together with texts, since choosing one
  // unticks them. For example "-s artist Ann -s format bmp" with "BMP" at entry 2 is refused here.
  if (formatPosition < 0 || (form.modifyImageFormat && formatDropsMetadata(formatPosition) && asksForTexts)) {
    return showOpenProblem("OPEN_ERROR_FORMAT_TEXT", form.imageFormatTitle);
  }
  const std::optional<std::pair<int, int>> qualityCell =
      form.modifyImageQuality ? cellOfName(*imageQuality, form.imageQualityTitle) : std::pair{0, 0};
  if (!qualityCell) return showOpenProblem("OPEN_ERROR_QUALITY_TEXT", form.imageQualityTitle);
  // The form changes only after both lookups succeed, so a refusal leaves it untouched.
  setFormValues(form, formatPosition, *qualityCell);

  // The item picked may be the bundle or its launcher; the title is taken from the bundle's path.
  editDroplet(DropletReader::bundleOfItem(path));
}

void lensBrookController::setFormValues(const DropletForm& form, int formatPosition,
                                        std::pair<int, int> qualityCell) {
  // Resetting first is what leaves unticked every box the recipe does not name, because the loop
  // below only ticks.
  resetToDefaults();
  for (const auto& [box, value] : kBoxValues) {
    if (form.*value) (this->*box)->setState(kControlOn);
  }
  // Every text is written, including those whose box stays unticked, which the reader left empty.
  for (const auto& [field, value] : kFieldValues) (this->*field)->setStringValue(form.*value);
  imageFormat->selectItemAtIndex(formatPosition);
  imageQuality->setStateOfCellAtRowColumn(qualityCell.first, qualityCell.second, kControlOn);
  // A negative index means typed extensions, which are shown as the combo box's text.
  if (form.fileTypesIndex < 0) {
    fileTypes->setStringValue(form.fileTypesText);
  } else {
    fileTypes->selectItemAtIndex(form.fileTypesIndex);
  }
  // Any index other than 0, including -1 for typed text, means the recipe restricts file types.
  if (form.fileTypesIndex != 0) modifyFileTypes->setState(kControlOn);
  // The metadata group follows the format, as it would had the user chosen it.
  imageFormatDidChange();
}

void lensBrookController::checkForUpdates() {
  // An editor without a checker does nothing for this command.
  if (updateChecker) updateChecker->detachCheck(true);
}

void lensBrookController::checkForUpdatesAndNotify(bool notifyUser) {
  // Unlike checkForUpdates, this has no null check, so it must only be reached when a checker
  // exists.
  updateChecker->checkForUpdatesAndNotify(notifyUser);
}

// These forwarders use editorStartup without a check, so it must be set before launching finishes.
void lensBrookController::applicationDidFinishLaunching() { editorStartup->applicationDidFinishLaunching(); }

void lensBrookController::sheetDidEndReturnCodeContextInfo(int returnCode) {
  editorStartup->sheetDidEndReturnCodeContextInfo(returnCode);
}

// The member is passed by reference, so the panel the start-up loads stays here and is reused by
// later calls.
void lensBrookController::showAboutPanel() { editorStartup->showAboutPanel(aboutPanel); }

void lensBrookController::openWebSite() { editorStartup->openWebSite(); }

void lensBrookController::openKnownIssues() { editorStartup->openKnownIssues(); }

void lensBrookController::showHelp() { editorStartup->showHelp(); }

}  // namespace lensbrook
