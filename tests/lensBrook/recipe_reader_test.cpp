// Reading a droplet's recipe back into a form: what is refused, and why.
#include <gtest/gtest.h>

#include "lensBrook/recipe_builder.h"
#include "lensBrook/recipe_reader.h"

namespace lensbrook {
namespace {

using Types = std::map<std::string, PropertyList>;

// Wraps texts as the string array used for argument lists and NSFileTypes values.
PropertyList list(std::vector<std::string> items) { return PropertyList::stringArray(items); }

TEST(RecipeReader, RefusesWhatTheFormCannotExpressAndSaysWhy) {
  // An empty type dictionary is accepted, so rows using it can fail only on their argument list.
  const PropertyList noTypes = PropertyList::dictionary({});
  // Each row is a reader input and the refusal expected. Shape errors give NOT_A_RECIPE with the
  // file's name as detail. An option word the reader cannot parse gives OPTION_TEXT with that
  // word. A list that parses but is not one the builder would write (wrong order, a repeat, an
  // empty setting, capitals) gives ORDER_TEXT with the whole list joined by spaces, so "-s artist
  // " ends in a space. Bad type dictionary content gives TYPES_TEXT.
  const struct {
    const char* name;
    PropertyList attributes;
    PropertyList types;
    const char* key;
    const char* detail;
  } cases[] = {
      {"attributes not a list", PropertyList::string("-i"), noTypes, "OPEN_ERROR_NOT_A_RECIPE_TEXT",
       "dropletAttributes.plist"},
      {"attributes not all texts", PropertyList::array({PropertyList::string("-i"), PropertyList()}), noTypes,
       "OPEN_ERROR_NOT_A_RECIPE_TEXT", "dropletAttributes.plist"},
      {"types not a dictionary", list({"-i"}), list({"png"}), "OPEN_ERROR_NOT_A_RECIPE_TEXT",
       "dropletTypes.plist"},
      {"unknown option", list({"-i", "--padColor", "FFFFFF"}), noTypes, "OPEN_ERROR_OPTION_TEXT", "--padColor"},
      {"unknown property", list({"-s", "make", "x"}), noTypes, "OPEN_ERROR_OPTION_TEXT", "-s"},
      {"operand missing", list({"-p", "10"}), noTypes, "OPEN_ERROR_OPTION_TEXT", "-p"},
      {"unknown flip", list({"-f", "diagonal"}), noTypes, "OPEN_ERROR_OPTION_TEXT", "-f"},
      {"out of order", list({"-i", "-f", "vertical"}), noTypes, "OPEN_ERROR_ORDER_TEXT", "-i -f vertical"},
      {"repeated", list({"-r", "90", "-r", "90"}), noTypes, "OPEN_ERROR_ORDER_TEXT", "-r 90 -r 90"},
      {"set to an empty text", list({"-s", "artist", ""}), noTypes, "OPEN_ERROR_ORDER_TEXT", "-s artist "},
      {"format in capitals", list({"-s", "format", "JPEG"}), noTypes, "OPEN_ERROR_ORDER_TEXT", "-s format JPEG"},
      {"types in capitals", list({"-i"}), PropertyList::dictionary({{"NSFileTypes", list({"JPG"})}}),
       "OPEN_ERROR_TYPES_TEXT", "dropletTypes.plist"},
      {"no types at all", list({"-i"}), PropertyList::dictionary({{"NSFileTypes", list({})}}),
       "OPEN_ERROR_TYPES_TEXT", "dropletTypes.plist"},
      {"type with a space", list({"-i"}), PropertyList::dictionary({{"NSFileTypes", list({"a b"})}}),
       "OPEN_ERROR_TYPES_TEXT", "dropletTypes.plist"},
      {"backup as a number", list({"-i"}), PropertyList::dictionary({{"NSBackupImage", PropertyList()}}),
       "OPEN_ERROR_TYPES_TEXT", "dropletTypes.plist"},
      {"unknown key", list({"-i"}), PropertyList::dictionary({{"NSFileCreator", PropertyList::string("x")}}),
       "OPEN_ERROR_TYPES_TEXT", "dropletTypes.plist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row must be refused: no form, and the exact key and detail.
    const RecipeReading reading = readDropletRecipe(c.attributes, c.types);
    EXPECT_FALSE(reading.form);
    EXPECT_EQ(reading.problemKey, c.key);
    EXPECT_EQ(reading.detail, c.detail);
  }
}

// A type list equal to a fixed entry, in the same order, selects that entry. Any other list
// becomes typed text joined by single spaces, so {"cr2","","nef"} reads as "cr2  nef" and {""} as
// "". This undoes the builder's split at each space.
TEST(RecipeReader, FixedTypeListsSelectTheirEntryAndOthersBecomeTypedText) {
  const struct {
    std::vector<std::string> types;
    int position;
    const char* text;
  } cases[] = {
      {{"jpg", "jpeg"}, 3, ""},
      {{"heic", "heif"}, 11, ""},
      {{"jpeg", "jpg"}, -1, "jpeg jpg"},
      {{"cr2", "", "nef"}, -1, "cr2  nef"},
      {{""}, -1, ""},
  };
  for (const auto& c : cases) {
    // Each row also carries "-i" and NSBackupImage "1", checking that they come back as addIcon
    // and createBackupImage.
    const RecipeReading reading =
        readDropletRecipe(list({"-i"}), PropertyList::dictionary({{"NSFileTypes", list(c.types)},
                                                                  {"NSBackupImage", PropertyList::string("1")}}));
    ASSERT_TRUE(reading.form) << reading.problemKey;
    EXPECT_EQ(reading.form->fileTypesIndex, c.position);
    EXPECT_EQ(reading.form->fileTypesText, c.text);
    EXPECT_TRUE(reading.form->createBackupImage);
    EXPECT_TRUE(reading.form->addIcon);
  }
}

}  // namespace
}  // namespace lensbrook
