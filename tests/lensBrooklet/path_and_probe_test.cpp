/*
 * Table tests for the path-name helpers and for reading the tool's probe output, with no engine
 * involved. The first test checks lastPathComponent, pathExtension and deletingPathExtension
 * together on each path. The second checks how integerValue parses and clamps. The third checks
 * probeValue, which reads a labelled value only from lines after an echo of the probed path.
 */
#include <gtest/gtest.h>

#include <limits>

#include "lensBrooklet/path_names.h"
#include "shared/path_text.h"
#include "lensBrooklet/probe_output.h"

namespace lensbrook {
namespace {

TEST(PathNamesTest, NamesExtensionsAndStems) {
  const struct {
    // Worked cases: a leading dot counts as a separator, so ".cache" has the extension "cache" and
    // the stem "/in/A/". A trailing dot gives an empty extension and is removed from the stem. A
    // trailing slash is ignored, and "/" stays "/".
    std::string path, last, extension, stem;
  } cases[] = {
      {"/in/scan.tiff", "scan.tiff", "tiff", "/in/scan"},
      {"/in/scan", "scan", "", "/in/scan"},
      {"/in/Scan.JPG", "Scan.JPG", "JPG", "/in/Scan"},
      {"/in/v1.2/scan", "scan", "", "/in/v1.2/scan"},
      {"/in/a.b.png", "a.b.png", "png", "/in/a.b"},
      {"/in/A/.cache", ".cache", "cache", "/in/A/"},
      {"/in/dot.", "dot.", "", "/in/dot"},
      {"/in/folder.d/", "folder.d", "d", "/in/folder"},
      {"name with\nnewline.jpg", "name with\nnewline.jpg", "jpg", "name with\nnewline"},
      {"/", "/", "", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(lastPathComponent(c.path), c.last);
    EXPECT_EQ(pathExtension(c.path), c.extension);
    EXPECT_EQ(deletingPathExtension(c.path), c.stem);
  }
  // Only ASCII letters change; the trailing escaped bytes pass through as they are.
  EXPECT_EQ(asciiLowercase("JPG.Tiff\xC3\x89"), "jpg.tiff\xC3\x89");
}

// Leading blanks are skipped and one sign is taken; reading stops at the first non-digit, so
// "800px" gives 800 and "12 34" gives 12. No digits gives 0, as with "- 5". Values past the int32
// range clamp to its limits.
TEST(ProbeOutputTest, IntegerValueReadsLikeTheToolsCallersExpect) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  const struct {
    std::string text;
    std::int32_t value;
  } cases[] = {
      {"800", 800},     {"  \t800px", 800}, {"-12", -12},         {"+7", 7},
      {"abc", 0},       {"", 0},            {"- 5", 0},           {"2147483647", kMax},
      {"99999999999999999999", kMax},       {"-99999999999999999999", kMin}, {"12 34", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(integerValue(c.text), c.value);
  }
}

// The output must start with the path and a line feed. A label counts only at the start of a line
// after blanks and must include its trailing blank, and its first occurrence wins. A NUL right
// after the label reads as 0. The echo is skipped whole, so labels inside a path are never read as
// values.
TEST(ProbeOutputTest, ValuesAreReadOnlyFromTheLabelledLinesAfterTheEchoedPath) {
  const std::string path = "/in/a.tif";
  const struct {
    const char* name;
    std::string path, output;
    std::optional<std::int32_t> height, width;
  } cases[] = {
      {"as the tool prints it", path, path + "\n  pixelHeight: 480\n  pixelWidth: 640\n", 480, 640},
      {"first label counts", path, path + "\n  pixelHeight: 480\n  pixelWidth: 640\n  pixelHeight: 9\n", 480, 640},
      {"last line without its end", path, path + "\n  pixelWidth: 12", std::nullopt, 12},
      {"label without its blank", path, path + "\n  pixelWidth:12\n", std::nullopt, std::nullopt},
      {"label inside a line", path, path + "\nsee pixelHeight: 5\n", std::nullopt, std::nullopt},
      {"NUL after the label", path, path + std::string("\n  pixelWidth: \0 7\n", 17), std::nullopt, 0},
      {"bytes that are not ASCII", "/in/caf\xC3\xA9", "/in/caf\xC3\xA9\n pixelWidth: 12\n\x80", std::nullopt, 12},
      {"no echo", path, "  pixelHeight: 480\n  pixelWidth: 640\n", std::nullopt, std::nullopt},
      {"echo of another path", path, "/in/b.tif\n  pixelHeight: 480\n  pixelWidth: 640\n", std::nullopt, std::nullopt},
      {"echo without its line end", path, path, std::nullopt, std::nullopt},
      {"nothing", path, "", std::nullopt, std::nullopt},
      // A name may carry line feeds and labels of its own: they are the echo, never values.
      {"name posing as values", "/in/x\n  pixelHeight: 1\n  pixelWidth: 1\n.jpg",
       "/in/x\n  pixelHeight: 1\n  pixelWidth: 1\n.jpg\n  pixelHeight: 2000\n  pixelWidth: 3000\n", 2000, 3000},
      {"name posing as values, tool silent", "/in/x\n  pixelHeight: 1\n  pixelWidth: 1\n.jpg",
       "/in/x\n  pixelHeight: 1\n  pixelWidth: 1\n.jpg\n", std::nullopt, std::nullopt},
      {"name with labels on one line", "/in/x pixelHeight: 1 pixelWidth: 1 .jpg",
       "/in/x pixelHeight: 1 pixelWidth: 1 .jpg\n  pixelHeight: 2000\n  pixelWidth: 3000\n", 2000, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The label passed includes ": ", which is why "pixelWidth:12" finds nothing.
    EXPECT_EQ(probeValue(c.output, c.path, "pixelHeight: "), c.height);
    EXPECT_EQ(probeValue(c.output, c.path, "pixelWidth: "), c.width);
  }
}

}  // namespace
}  // namespace lensbrook
