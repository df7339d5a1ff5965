// The recipe built from a form: one table of forms and the argument lists and type dictionaries
// they must give.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "lensBrook/recipe_builder.h"
#include "lensBrook/recipe_reader.h"

namespace lensbrook {
namespace {

using Types = std::map<std::string, PropertyList>;

// One row of the table: the name labels the instance and its failure output, fill edits a
// default-constructed DropletForm, and the two containers are the exact argument list and file
// dictionary the builder must produce.
struct RecipeCase {
  const char* name;
  // Fields that fill leaves alone keep DropletForm's defaults, which some rows rely on, such as
  // EveryTypeIgnoresTheText leaving the file type index at its default and expecting no
  // NSFileTypes key.
  std::function<void(DropletForm&)> fill;
  std::vector<std::string> attributes;
  Types fileAttributes;
};

// Builds the expected NSFileTypes arrays. The entries keep the given order, and fileTypesPosition
// below treats a reversed list as a different one.
PropertyList list(std::vector<std::string> items) { return PropertyList::stringArray(items); }

// With this overload found by argument lookup, gtest prints only the case name for a failing
// parameter instead of the struct's raw bytes.
void PrintTo(const RecipeCase& c, std::ostream* out) { *out << c.name; }

class RecipeBuilderTest : public ::testing::TestWithParam<RecipeCase> {};

// Both outputs are compared whole, so an extra, missing or reordered argument, or an extra
// dictionary key, fails the case.
TEST_P(RecipeBuilderTest, BuildsExactlyTheExpectedRecipe) {
  DropletForm form;
  GetParam().fill(form);
  const DropletRecipe recipe = buildDropletRecipe(form);
  EXPECT_EQ(recipe.attributes, GetParam().attributes);
  EXPECT_EQ(recipe.fileAttributes, GetParam().fileAttributes);
}

// Open Droplet: every recipe the builder makes reads back to a form that builds it again, so a droplet
// opened and saved keeps its settings files byte for byte.
TEST_P(RecipeBuilderTest, ReadsBackToAFormThatBuildsTheSameRecipe) {
  DropletForm form;
  GetParam().fill(form);
  const DropletRecipe recipe = buildDropletRecipe(form);
  // The recipe goes back to the reader as a string array and a dictionary, the same two property
  // list shapes the reader tests feed it.
  const RecipeReading reading = readDropletRecipe(PropertyList::stringArray(recipe.attributes),
                                                  PropertyList::dictionary(recipe.fileAttributes));
  // The message carries the reader's problem key and detail. ASSERT stops the test before the
  // empty form would be dereferenced.
  ASSERT_TRUE(reading.form) << reading.problemKey << ": " << reading.detail;
  // Texts behind unticked boxes cannot come back from a recipe, so the form read back may differ
  // from the one filled in. Only the recipe it rebuilds is compared.
  const DropletRecipe again = buildDropletRecipe(*reading.form);
  EXPECT_EQ(again.attributes, recipe.attributes);
  EXPECT_EQ(again.fileAttributes, recipe.fileAttributes);
}

// The last argument names each instance after RecipeCase::name, so those names must stay valid
// gtest identifiers.
INSTANTIATE_TEST_SUITE_P(
    Forms, RecipeBuilderTest,
    ::testing::Values(
        RecipeCase{"EmptyArtistRemovesIt", [](DropletForm& f) { f.modifyArtist = true; },
                   {"-d", "artist"}, {}},
        RecipeCase{"EverythingButSizesInOrder",
                   [](DropletForm& f) {
                     f.modifyArtist = true;
                     f.artist = "Ann Lee";
                     f.modifyCopyright = true;
                     f.flipHorizontally = f.flipVertically = true;
                     f.modifyRotateImage = true;
                     f.rotateImage = "90";
                     f.modifyResampleImage = true;
                     // A width with no height gives "--resampleWidth", the counterpart of the
                     // height-only row below.
                     f.resampleImageWidth = "640";
                     f.addIcon = true;
                     f.fileTypesIndex = 3;
                     f.createBackupImage = true;
                   },
                   {"-s", "artist", "Ann Lee", "-d", "copyright", "-f", "horizontal", "-f",
                    "vertical", "-r", "90", "--resampleWidth", "640", "-i"},
                   {{"NSFileTypes", list({"jpg", "jpeg"})}, {"NSBackupImage", PropertyList::string("1")}}},
        RecipeCase{"FitWithJpegForTiffFiles",
                   [](DropletForm& f) {
                     // The fit size comes before the format setting, and the title "JPEG" is
                     // lower-cased to "jpeg". Entry 8 gives tif and tiff.
                     f.modifyResampleImageMax = true;
                     f.resampleImageMax = "800";
                     f.modifyImageFormat = true;
                     f.imageFormatTitle = "JPEG";
                     f.fileTypesIndex = 8;
                   },
                   {"--resampleHeightWidthMax", "800", "-s", "format", "jpeg"},
                   {{"NSFileTypes", list({"tif", "tiff"})}}},
        RecipeCase{"MetadataTextsKeptExactly",
                   [](DropletForm& f) {
                     // Texts are neither trimmed nor collapsed, so leading and trailing spaces
                     // reach the argument list unchanged.
                     f.modifyCopyright = f.modifyDescription = true;
                     f.copyright = " (c) 2026 ";
                     f.description = "a b";
                   },
                   {"-s", "copyright", " (c) 2026 ", "-s", "description", "a b"}, {}},
        RecipeCase{"ResampleBothSides",
                   [](DropletForm& f) {
                     // With both sides filled, one "-z" takes height then width, here "-z 480
                     // 640".
                     f.modifyResampleImage = true;
                     f.resampleImageHeight = "480";
                     f.resampleImageWidth = "640";
                   },
                   {"-z", "480", "640"}, {}},
        RecipeCase{"ResampleHeightOnly",
                   [](DropletForm& f) {
                     // With only a height filled, the single operand goes to "--resampleHeight".
                     f.modifyResampleImage = true;
                     f.resampleImageHeight = "480";
                   },
                   {"--resampleHeight", "480"}, {}},
        RecipeCase{"ResampleWithoutSizesAddsNothing",
                   [](DropletForm& f) { f.modifyResampleImage = true; }, {}, {}},
        RecipeCase{"FitWithEmptySizeKeepsTheEmptyOperand",
                   [](DropletForm& f) { f.modifyResampleImageMax = true; },
                   {"--resampleHeightWidthMax", ""}, {}},
        RecipeCase{"PadAndCropTakeHeightFirst",
                   [](DropletForm& f) {
                     // The builder itself does not refuse pad with crop, since that conflict is
                     // checked on save. Pad comes before crop, and each takes height first, giving
                     // "-p 1 2 -c 3 4".
                     f.modifyPadImage = f.modifyCropImage = true;
                     f.padImageHeight = "1";
                     f.padImageWidth = "2";
                     f.cropImageHeight = "3";
                     f.cropImageWidth = "4";
                   },
                   {"-p", "1", "2", "-c", "3", "4"}, {}},
        RecipeCase{"FormatAndQualityTitlesLowerCased",
                   [](DropletForm& f) {
                     // The popup titles are lower-cased into the "format" and "formatOptions"
                     // settings, for example "Best" becomes "best".
                     f.modifyImageFormat = f.modifyImageQuality = true;
                     f.imageFormatTitle = "QTIF";
                     f.imageQualityTitle = "Best";
                   },
                   {"-s", "format", "qtif", "-s", "formatOptions", "best"}, {}},
        RecipeCase{"UntickedBoxesIgnoreTheirTexts",
                   [](DropletForm& f) {
                     // No modify box is ticked, so artist, rotation and format texts add nothing.
                     // The icon needs no text and gives "-i" on its own.
                     f.artist = "x";
                     f.rotateImage = "90";
                     f.imageFormatTitle = "PNG";
                     f.addIcon = true;
                   },
                   {"-i"}, {}},
        RecipeCase{"TypedTypesSplitAtEverySpaceAndLowerCased",
                   [](DropletForm& f) {
                     // Index -1 takes the typed text, split at each single space. The leading
                     // space and the double space each leave an empty entry: " CR2  nef Ü" becomes
                     // "", "cr2", "", "nef", "Ü".
                     f.fileTypesIndex = -1;
                     f.fileTypesText = " CR2  nef Ü";
                   },
                   {}, {{"NSFileTypes", list({"", "cr2", "", "nef", "Ü"})}}},
        RecipeCase{"EmptyTypedTypesGiveOneEmptyEntry",
                   [](DropletForm& f) { f.fileTypesIndex = -1; }, {},
                   {{"NSFileTypes", list({""})}}},
        RecipeCase{"FixedEntryIgnoresTheText",
                   [](DropletForm& f) {
                     // A fixed entry wins over the typed text, so index 7 gives "png" and "raw" is
                     // dropped.
                     f.fileTypesIndex = 7;
                     f.fileTypesText = "raw";
                   },
                   {}, {{"NSFileTypes", list({"png"})}}},
        RecipeCase{"EveryTypeIgnoresTheText",
                   [](DropletForm& f) { f.fileTypesText = "raw"; }, {}, {}},
        RecipeCase{"PositionPastTheListIsTyped",
                   [](DropletForm& f) {
                     // Index 13 lies past the twelve fixed entries and is handled like -1, so the
                     // typed "dng" is used.
                     f.fileTypesIndex = 13;
                     f.fileTypesText = "dng";
                   },
                   {}, {{"NSFileTypes", list({"dng"})}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecipeBuilder, FixedFileTypeEntries) {
  const std::vector<std::vector<std::string>> expected = {
      {"bmp"},  {"gif"},  {"jpg", "jpeg"}, {"jp2"},          {"pct", "pict"}, {"psd"},
      {"png"},  {"tif", "tiff"}, {"webp"}, {"avif"}, {"heic", "heif"}, {"jxl"}};
  // Positions are 1-based, so entry p is expected[p - 1]. Each position maps to its list, and
  // fileTypesPosition maps the list back.
  for (int position = 1; position <= 12; ++position) {
    DropletForm form;
    form.fileTypesIndex = position;
    EXPECT_EQ(buildDropletRecipe(form).fileAttributes,
              (Types{{"NSFileTypes", list(expected[position - 1])}}))
        << position;
    EXPECT_EQ(fileTypesPosition(expected[position - 1]), position);
  }
  // Lookup requires the exact list in order, so {"jpeg","jpg"} and an empty list both give -1.
  EXPECT_EQ(fileTypesPosition({"jpeg", "jpg"}), -1) << "order counts";
  EXPECT_EQ(fileTypesPosition({}), -1);
}

TEST(RecipeBuilder, LowerCasingChangesOnlyCapitals) {
  // Only ASCII capitals change. Digits, the space, the hyphen and the non-ASCII "Ü" stay as they
  // are.
  EXPECT_EQ(lowercased("JPEG 2000-Ü"), "jpeg 2000-Ü");
  EXPECT_EQ(lowercased(""), "");
}

}  // namespace
}  // namespace lensbrook
