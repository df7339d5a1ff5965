/*
 * Builds a droplet's recipe from a DropletForm. The file-type dictionary comes from the combo
 * box's fixed entry or its typed extensions, plus the backup box. The tool's argument list is
 * appended option by option in one fixed order. The recipe reader rebuilds a form's recipe and
 * compares it with the saved one, so this order and this lower-casing define which saved recipes
 * can be opened.
 */
#include "lensBrook/recipe_builder.h"

#include <array>

namespace lensbrook {

namespace {

// Extensions of the fixed file-type entries from 1; entry 0 accepts every type.
const std::array<std::vector<std::string>, 13> kFileTypeEntries = {{
    {},
    {"bmp"},
    {"gif"},
    {"jpg", "jpeg"},
    {"jp2"},
    {"pct", "pict"},
    {"psd"},
    {"png"},
    {"tif", "tiff"},
    {"webp"},
    {"avif"},
    {"heic", "heif"},
    {"jxl"},
}};

// For example, ticked with "Ann" gives "-s artist Ann", and ticked with "" gives "-d artist". An
// unticked box adds nothing, whatever its text.
void appendMetadata(std::vector<std::string>& list, bool ticked, const char* property,
                    const std::string& text) {
  if (!ticked) return;
  // A ticked box with no text strips the property from every image.
  if (text.empty()) {
    list.insert(list.end(), {"-d", property});
  } else {
    list.insert(list.end(), {"-s", property, text});
  }
}

std::vector<std::string> fileTypesOf(const DropletForm& form) {
  // Indices 0 to 12 use the table; -1 or any larger index falls through to the typed text, so "JPG
  // Jpeg" gives {"jpg", "jpeg"}.
  if (form.fileTypesIndex >= 0 && form.fileTypesIndex < int(kFileTypeEntries.size())) {
    return kFileTypeEntries[form.fileTypesIndex];
  }
  // The droplet compares lower-cased extensions with these, so a capital could never match.
  return splitAtSpaces(lowercased(form.fileTypesText));
}

}  // namespace

int fileTypesPosition(const std::vector<std::string>& extensions) {
  // The search starts at 1, so a stored empty list never reads back as entry 0 ("every type").
  for (std::size_t position = 1; position < kFileTypeEntries.size(); ++position) {
    if (kFileTypeEntries[position] == extensions) return int(position);
  }
  return -1;
}

std::string lowercased(std::string_view title) {
  std::string result(title);
  for (char& c : result) {
    // Only ASCII capitals change, so the bytes of multibyte UTF-8 characters pass through
    // untouched.
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return result;
}

std::vector<std::string> splitAtSpaces(std::string_view text) {
  std::vector<std::string> pieces;
  // For example "a  b" gives {"a", "", "b"}, and a trailing space adds a final empty piece.
  for (;;) {
    const std::size_t space = text.find(' ');
    pieces.emplace_back(text.substr(0, space));
    if (space == std::string_view::npos) return pieces;
    text.remove_prefix(space + 1);
  }
}

DropletRecipe buildDropletRecipe(const DropletForm& f) {
  DropletRecipe recipe;

  // Entry 0 writes no "NSFileTypes" entry; every other index writes one, even without
  // modifyFileTypes ticked.
  if (f.fileTypesIndex != 0) {
    recipe.fileAttributes["NSFileTypes"] = PropertyList::stringArray(fileTypesOf(f));
  }
  if (f.createBackupImage) recipe.fileAttributes["NSBackupImage"] = PropertyList::string("1");

  std::vector<std::string>& list = recipe.attributes;
  appendMetadata(list, f.modifyArtist, "artist", f.artist);
  appendMetadata(list, f.modifyCopyright, "copyright", f.copyright);
  appendMetadata(list, f.modifyDescription, "description", f.description);
  if (f.flipHorizontally) list.insert(list.end(), {"-f", "horizontal"});
  if (f.flipVertically) list.insert(list.end(), {"-f", "vertical"});
  if (f.modifyRotateImage) list.insert(list.end(), {"-r", f.rotateImage});
  if (f.modifyPadImage) list.insert(list.end(), {"-p", f.padImageHeight, f.padImageWidth});
  if (f.modifyCropImage) list.insert(list.end(), {"-c", f.cropImageHeight, f.cropImageWidth});
  if (f.modifyResampleImageMax) {
    list.insert(list.end(), {"--resampleHeightWidthMax", f.resampleImageMax});
  }
  if (f.modifyResampleImage) {
    // Empty means no text was typed in that field.
    const bool height = !f.resampleImageHeight.empty();
    const bool width = !f.resampleImageWidth.empty();
    // Both sizes give "-z height width", one gives its single option, and neither adds nothing
    // even though the box is ticked.
    if (height && width) {
      list.insert(list.end(), {"-z", f.resampleImageHeight, f.resampleImageWidth});
    } else if (width) {
      list.insert(list.end(), {"--resampleWidth", f.resampleImageWidth});
    } else if (height) {
      list.insert(list.end(), {"--resampleHeight", f.resampleImageHeight});
    }
  }
  if (f.addIcon) list.emplace_back("-i");
  if (f.modifyImageFormat) {
    // A title "PNG" is written as "png", the form positionOfName matches when the droplet is
    // opened.
    list.insert(list.end(), {"-s", "format", lowercased(f.imageFormatTitle)});
  }
  if (f.modifyImageQuality) {
    list.insert(list.end(), {"-s", "formatOptions", lowercased(f.imageQualityTitle)});
  }
  return recipe;
}

}  // namespace lensbrook
