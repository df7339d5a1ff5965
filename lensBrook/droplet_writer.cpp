#include "lensBrook/droplet_writer.h"

#include <utility>

namespace lensbrook {
namespace {

// What a droplet without a type list takes, for the desktop: the images the tool reads.
const std::vector<std::string> kImageExtensions = {"jpg", "jpeg", "jpe", "png", "tif", "tiff", "gif",
                                                   "jp2", "j2k", "bmp", "psd", "pict", "pct", "webp",
                                                   "heic", "heif", "avif", "jxl"};

std::vector<std::string> acceptedExtensions(const std::map<std::string, PropertyList>& fileAttributes) {
  const auto types = fileAttributes.find("NSFileTypes");
  if (types == fileAttributes.end()) return kImageExtensions;
  if (types->second.isString()) return {types->second.text};
  return types->second.asStringArray().value_or(std::vector<std::string>{});
}

}  // namespace

DropletWriter::DropletWriter(DropletWriterPlatform platform, std::string compiledDroplet,
                             const StringTable& texts)
    : platform_(platform), compiledDroplet_(std::move(compiledDroplet)), texts_(texts) {}

SaveOutcome DropletWriter::didEndSaveSheetReturnCodeContextInfo(
    int returnCode, const std::string& chosenPath, const std::vector<std::string>* attributes,
    const std::map<std::string, PropertyList>* fileAttributes) {
  if (returnCode != kSavePanelOK) return SaveOutcome::Cancelled;
  if (!attributes) platform_.log.write("Error: There are no attributes to save.");

  // A taken path makes the copy fail and leaves it alone; if it is a droplet, the writes below
  // give it the new recipe, which is how a droplet is updated in place.
  platform_.files.copyTree(compiledDroplet_, chosenPath);

  const std::string attributesFile = chosenPath + kDropletAttributesFile;
  const std::string fileTypesFile = chosenPath + kDropletTypesFile;
  const bool attributesWritten =
      attributes && platform_.files.writeFileAtomically(
                        attributesFile, toXmlPropertyList(PropertyList::stringArray(*attributes)));
  if (!attributesWritten)
    platform_.log.write("Error: The attributes array failed to write to dropletAttributes.plist.");
  const bool fileTypesWritten =
      fileAttributes && platform_.files.writeFileAtomically(
                            fileTypesFile, toXmlPropertyList(PropertyList::dictionary(*fileAttributes)));
  if (!fileTypesWritten)
    platform_.log.write("Error: The file types dictionary field to write to dropletTypes.plist.");

  // Both settings files in a folder that holds the engine: anything less would not run the recipe.
  if (!attributesWritten || !fileTypesWritten ||
      !platform_.files.exists(chosenPath + kDropletEngineFile)) {
    reportFailure(chosenPath);
    return SaveOutcome::Failed;
  }
  // The copy carries the template's build date; the user saved the droplet now.
  platform_.files.setCreationDate(chosenPath, platform_.clock.now());
  platform_.registration.placeLauncher(chosenPath);
  platform_.registration.registerDroplet(chosenPath, acceptedExtensions(*fileAttributes));
  return SaveOutcome::Saved;
}

void DropletWriter::reportFailure(const std::string& chosenPath) {
  Alert alert;
  alert.style = AlertStyle::Critical;
  alert.title = texts_.text("SAVE_FAILED_TITLE");
  alert.message = texts_.format("SAVE_FAILED_TEXT", {chosenPath});
  alert.defaultButton = texts_.text("OK");
  platform_.sheets.beginAlertSheet(alert, nullptr);
}

}  // namespace lensbrook
