/*
 * Wires every fake control into the controller's outlets by pointer and keeps lists of the form's
 * boxes and fields, so tests can sweep the whole form. The fakes are members of the same fixture,
 * so the pointers stay valid for as long as the controller does. awake runs the controller's
 * set-up and then empties the journal, so a test's expectations start from its own calls.
 */
#include "tests/lensBrook/editor_fixture.h"

namespace lensbrook::fakes {

EditorFixture::EditorFixture(StringTable table) : texts(std::move(table)) {
  // Zeroed before set-up, as the tests also do, so the version set-up sees comes from
  // systemVersion's scripted answer.
  gSystemVersion = 0;
  systemVersion.answers = {0x1040};

  // All outlets are set here, before any awakeFromNib call, which selects the file type and
  // quality through them.
  lensBrookController& c = controller;
  c.fileTypes = &fileTypes;
  c.rotateImage = &rotateImage;
  c.resampleImageMax = &resampleImageMax;
  c.artist = &artist;
  c.copyright = &copyright;
  c.description = &description;
  c.resampleImageHeight = &resampleImageHeight;
  c.resampleImageWidth = &resampleImageWidth;
  c.padImageHeight = &padImageHeight;
  c.padImageWidth = &padImageWidth;
  c.cropImageHeight = &cropImageHeight;
  c.cropImageWidth = &cropImageWidth;
  c.imageFormat = &imageFormat;
  c.imageQuality = &imageQuality;
  c.modifyFileTypes = &modifyFileTypes;
  c.modifyRotateImage = &modifyRotateImage;
  c.modifyResampleImageMax = &modifyResampleImageMax;
  c.modifyArtist = &modifyArtist;
  c.modifyCopyright = &modifyCopyright;
  c.modifyDescription = &modifyDescription;
  c.modifyResampleImage = &modifyResampleImage;
  c.modifyPadImage = &modifyPadImage;
  c.modifyCropImage = &modifyCropImage;
  c.modifyImageFormat = &modifyImageFormat;
  c.modifyImageQuality = &modifyImageQuality;
  c.flipVertically = &flipVertically;
  c.flipHorizontally = &flipHorizontally;
  c.addIcon = &addIcon;
  c.createBackupImage = &createBackupImage;
  c.dropletReader = &reader;

  // Kept in the same order as the members; tickedBoxes reports names in this order, and
  // ElementsAre checks in the tests depend on it.
  allBoxes_ = {&modifyFileTypes, &modifyRotateImage, &modifyResampleImageMax, &modifyArtist,
               &modifyCopyright, &modifyDescription, &modifyResampleImage, &modifyPadImage,
               &modifyCropImage, &modifyImageFormat, &modifyImageQuality, &flipVertically,
               &flipHorizontally, &addIcon, &createBackupImage};
  allFields_ = {&rotateImage, &resampleImageMax, &artist, &copyright, &description,
                &resampleImageHeight, &resampleImageWidth, &padImageHeight, &padImageWidth,
                &cropImageHeight, &cropImageWidth};
}

void EditorFixture::awake() {
  controller.awakeFromNib();
  // Drops set-up's own calls (centring and the file type and quality selections).
  journal.clear();
}

std::vector<std::string> EditorFixture::tickedBoxes() const {
  std::vector<std::string> names;
  for (const FakeCheckBox* box : allBoxes_) {
    // Only exactly kControlOn counts, so a mixed value such as 2 is not reported.
    if (box->value == kControlOn) names.push_back(box->name());
  }
  return names;
}

}  // namespace lensbrook::fakes
