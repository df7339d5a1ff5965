/*
 * Reads a droplet's two saved property lists back into a DropletForm. AttributesReader walks the
 * argument list, consuming each option's operands into the form's fields, and readFileAttributes
 * takes the file types and backup flag from the dictionary. The form is then rebuilt and compared
 * with what was read, so only recipes the builder could have written are accepted. Each refusal
 * carries a message key and a detail for the editor's alert.
 */
#include "lensBrook/recipe_reader.h"

#include <cstddef>
#include <vector>

#include "lensBrook/recipe_builder.h"

namespace lensbrook {

namespace {

std::string joined(const std::vector<std::string>& pieces) {
  std::string text;
  // This reverses splitAtSpaces for pieces without spaces: {"jpg", "jpeg"} gives "jpg jpeg".
  for (std::size_t i = 0; i < pieces.size(); ++i) text += (i ? " " : "") + pieces[i];
  return text;
}

// Walks the argument list one option at a time, setting the form's fields the option comes from.
class AttributesReader {
 public:
  AttributesReader(const std::vector<std::string>& list, DropletForm& form) : list_(list), form_(form) {}

  // The option that could not be read, or nullopt when every one was.
  std::optional<std::string> run() {
    while (pos_ < list_.size()) {
      // pos_ moves past the option before readOption, so next() and operands() see its operands.
      const std::string& option = list_[pos_++];
      // The option itself is reported, not the operand that failed.
      if (!readOption(option)) return option;
    }
    return std::nullopt;
  }

 private:
  // Returning null at the end makes an option cut short, such as a final "-s", refuse.
  const std::string* next() { return pos_ < list_.size() ? &list_[pos_++] : nullptr; }

  bool readMetadata(const std::string& property, const std::string* text) {
    struct Field {
      const char* property;
      bool DropletForm::*box;
      std::string DropletForm::*text;
    };
    static const Field fields[] = {
        {"artist", &DropletForm::modifyArtist, &DropletForm::artist},
        {"copyright", &DropletForm::modifyCopyright, &DropletForm::copyright},
        {"description", &DropletForm::modifyDescription, &DropletForm::description},
    };
    for (const Field& field : fields) {
      if (property != field.property) continue;
      form_.*field.box = true;
      // A null text comes from "-d", which ticks the box with an empty text, and the builder
      // writes that back as "-d".
      form_.*field.text = text ? *text : std::string();
      return true;
    }
    return false;
  }

  bool readOption(const std::string& option) {
    if (option == "-d") {
      const std::string* property = next();
      return property && readMetadata(*property, nullptr);
    }
    if (option == "-s") {
      const std::string* property = next();
      const std::string* value = next();
      // Both operands are required; "-s format" at the end of the list is refused.
      if (!property || !value) return false;
      // "format" and "formatOptions" are checked before the metadata names, and any other property
      // is refused in readMetadata.
      if (*property == "format") {
        form_.modifyImageFormat = true;
        form_.imageFormatTitle = *value;
        return true;
      }
      if (*property == "formatOptions") {
        form_.modifyImageQuality = true;
        form_.imageQualityTitle = *value;
        return true;
      }
      return readMetadata(*property, value);
    }
    if (option == "-f") {
      const std::string* direction = next();
      if (!direction) return false;
      // The assignment yields true, so a known direction succeeds. A repeated "-f horizontal" also
      // reads, but the rebuilt list holds it once and is refused later.
      if (*direction == "horizontal") return form_.flipHorizontally = true;
      if (*direction == "vertical") return form_.flipVertically = true;
      return false;
    }
    if (option == "-i") return form_.addIcon = true;
    if (option == "-r") return operands(form_.modifyRotateImage, {&form_.rotateImage});
    if (option == "-p") {
      return operands(form_.modifyPadImage, {&form_.padImageHeight, &form_.padImageWidth});
    }
    if (option == "-c") {
      return operands(form_.modifyCropImage, {&form_.cropImageHeight, &form_.cropImageWidth});
    }
    if (option == "--resampleHeightWidthMax") {
      return operands(form_.modifyResampleImageMax, {&form_.resampleImageMax});
    }
    if (option == "-z") {
      return operands(form_.modifyResampleImage, {&form_.resampleImageHeight, &form_.resampleImageWidth});
    }
    // Both single resample options tick the same box. "--resampleWidth 5 --resampleHeight 7"
    // reads, but it rebuilds as "-z 7 5" and is refused by the order check.
    if (option == "--resampleWidth") return operands(form_.modifyResampleImage, {&form_.resampleImageWidth});
    if (option == "--resampleHeight") {
      return operands(form_.modifyResampleImage, {&form_.resampleImageHeight});
    }
    return false;
  }

  // Ticks `box` and fills `fields` from the operands that follow.
  bool operands(bool& box, std::vector<std::string*> fields) {
    // pos_ never passes list_.size(), so the unsigned subtraction cannot wrap.
    if (list_.size() - pos_ < fields.size()) return false;
    box = true;
    // Operands are taken verbatim. An empty one reads here, and the rebuild decides whether the
    // builder would have written it.
    for (std::string* field : fields) *field = list_[pos_++];
    return true;
  }

  const std::vector<std::string>& list_;
  DropletForm& form_;
  std::size_t pos_ = 0;
};

// Fills the form's file types and backup box; false when the dictionary holds anything else.
bool readFileAttributes(const PropertyList& fileAttributes, DropletForm& form) {
  for (const auto& [key, value] : fileAttributes.entries) {
    // The backup flag is accepted only as the text "1", the value the builder writes.
    if (key == "NSBackupImage" && value.isString() && value.text == "1") {
      form.createBackupImage = true;
    } else if (key == "NSFileTypes" && value.asStringArray()) {
      const std::vector<std::string> types = *value.asStringArray();
      // -1 means no fixed entry matched, and the extensions go to the typed text.
      form.fileTypesIndex = fileTypesPosition(types);
      if (form.fileTypesIndex < 0) form.fileTypesText = joined(types);
    } else {
      // Any other key, or a value of the wrong kind, refuses the whole dictionary.
      return false;
    }
  }
  return true;
}

}  // namespace

RecipeReading readDropletRecipe(const PropertyList& attributes, const PropertyList& fileAttributes) {
  const std::optional<std::vector<std::string>> list = attributes.asStringArray();
  // Each message names the file that was not of the expected kind.
  if (!list) return RecipeReading::refused("OPEN_ERROR_NOT_A_RECIPE_TEXT", "dropletAttributes.plist");
  if (!fileAttributes.isDictionary()) return RecipeReading::refused("OPEN_ERROR_NOT_A_RECIPE_TEXT", "dropletTypes.plist");

  DropletForm form;
  // The first unreadable option ends the walk.
  if (std::optional<std::string> option = AttributesReader(*list, form).run()) {
    return RecipeReading::refused("OPEN_ERROR_OPTION_TEXT", *option);
  }
  if (!readFileAttributes(fileAttributes, form)) {
    return RecipeReading::refused("OPEN_ERROR_TYPES_TEXT", "dropletTypes.plist");
  }
  // What the walk cannot see (order, repeats, capitals, spaces inside an extension, operands the
  // builder would never pass on) shows as a difference in the recipe the form builds.
  const DropletRecipe rebuilt = buildDropletRecipe(form);
  // Comparing the whole map catches file types the builder would write differently, such as "JPG"
  // or an empty list.
  if (rebuilt.fileAttributes != fileAttributes.entries) {
    return RecipeReading::refused("OPEN_ERROR_TYPES_TEXT", "dropletTypes.plist");
  }
  // An order mismatch reports the whole saved list, joined with spaces, as its detail.
  if (rebuilt.attributes != *list) return RecipeReading::refused("OPEN_ERROR_ORDER_TEXT", joined(*list));
  RecipeReading reading;
  reading.form = std::move(form);
  return reading;
}

}  // namespace lensbrook
