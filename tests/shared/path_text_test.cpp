/*
 * Checks the path-text helpers against tables of cases. The path helpers trim trailing slashes,
 * take the last component and the parent, and join a path to a working directory. printableText
 * must escape control bytes and malformed UTF-8, either on one line or keeping line feeds.
 */
#include "shared/path_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lensbrook {
namespace {

TEST(PathTextTest, ComponentsParentsAndAbsolutePaths) {
  struct Case {
    std::string path, trimmed, last, parent, absolute;
  };
  // Note "//" trims to "/" rather than to nothing, and a path without a slash has parent ".".
  // absolutePath leaves the text as given ("a/b//" stays) and only prefixes relative paths, so an
  // empty path gives "/cwd/".
  for (const Case& c : std::vector<Case>{{"/a/b.jpg", "/a/b.jpg", "b.jpg", "/a", "/a/b.jpg"},
                                         {"a/b//", "a/b", "b", "a", "/cwd/a/b//"},
                                         {"-x", "-x", "-x", ".", "/cwd/-x"},
                                         {"/top", "/top", "top", "/", "/top"},
                                         {"//", "/", "/", "/", "//"},
                                         {"a//b", "a//b", "b", "a", "/cwd/a//b"},
                                         {"new\nline \xff", "new\nline \xff", "new\nline \xff",
                                          ".", "/cwd/new\nline \xff"},
                                         {"", "", "", ".", "/cwd/"}}) {
    EXPECT_EQ(withoutTrailingSlashes(c.path), c.trimmed) << c.path;
    EXPECT_EQ(lastPathComponent(c.path), c.last) << c.path;
    EXPECT_EQ(parentPath(c.path), c.parent) << c.path;
    EXPECT_EQ(absolutePath("/cwd", c.path), c.absolute) << c.path;
  }
  // A base of "/" gives "/x", not "//x", so the join adds a slash only where the base lacks one.
  EXPECT_EQ(absolutePath("/", "x"), "/x");
}

TEST(PathTextTest, PrintableTextEscapesWhatWouldDriveATerminal) {
  struct Case {
    std::string text, line, lines;  // printable as one line, and keeping line feeds
  };
  // Valid UTF-8 and the no-break space pass through. ESC, BEL, NUL, DEL, the C1 control in either
  // encoding, stray bytes, cut, overlong and surrogate sequences all become \xNN per byte. A
  // backslash is doubled so escapes stay unambiguous. Only the line feed differs between the two
  // modes.
  for (const Case& c : std::vector<Case>{
           {"plain name.jpg", "plain name.jpg", "plain name.jpg"},
           {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7",
            "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7"},
           {"\x1b]0;title\x07", "\\x1b]0;title\\x07", "\\x1b]0;title\\x07"},
           {"\x1b[31mred", "\\x1b[31mred", "\\x1b[31mred"},
           {"a\nb\tc\rd", "a\\nb\\tc\\rd", "a\nb\\tc\\rd"},
           {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f", "nul\\x00del\\x7f"},
           {"back\\slash", "back\\\\slash", "back\\\\slash"},
           {"csi \xc2\x9b nbsp \xc2\xa0", "csi \\xc2\\x9b nbsp \xc2\xa0", "csi \\xc2\\x9b nbsp \xc2\xa0"},
           {"8-bit csi \x9b", "8-bit csi \\x9b", "8-bit csi \\x9b"},
           {"bad\xff\xfe", "bad\\xff\\xfe", "bad\\xff\\xfe"},
           {"cut \xe2\x82", "cut \\xe2\\x82", "cut \\xe2\\x82"},
           {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xc0\\xaf \\xe0\\x80\\xaf",
            "overlong \\xc0\\xaf \\xe0\\x80\\xaf"},
           {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80", "surrogate \\xed\\xa0\\x80"},
       }) {
    EXPECT_EQ(printableText(c.text), c.line) << c.text;
    EXPECT_EQ(printableText(c.text, true), c.lines) << c.text;
  }
}

}  // namespace
}  // namespace lensbrook
