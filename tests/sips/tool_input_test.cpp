// The tool reads only the file it is given, by its exact name, and respects the file it replaces.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>

#include "tool_fixture.h"

namespace lensbrook::sips::testing {
namespace {

using Args = std::vector<std::string>;
namespace fs = std::filesystem;

double averageOf(const std::string& bytes) {
  VipsImage* image = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr);
  double average = -1;
  if (image) vips_avg(image, &average, nullptr);
  if (image) g_object_unref(image);
  vips_error_clear();
  return average;
}

// A name that libvips, ImageMagick or a shell would read as options or patterns is only a name:
// with a black "a.jpg" beside it, "a.jpg[fail]" is read, flipped and written as itself.
TEST_F(SipsTool, BracketsInANameAreNotOptions) {
  std::string plain = makeImage("a.jpg");
  std::string photo = path("a.jpg[fail]");
  fs::copy_file(makeNoise("noise.jpg"), photo);
  std::string before = readBytes(photo);
  std::string black = readBytes(plain);
  ToolRun flip = sips({"-f", "horizontal", photo});
  ASSERT_EQ(flip.status, 0) << flip.err;
  EXPECT_NE(decodedBytes(readBytes(photo)), decodedBytes(before));
  EXPECT_EQ(averageOf(readBytes(photo)) > 50, true);
  EXPECT_TRUE(readBytes(plain) == black);

  ToolRun out = sips({"-s", "format", "png", photo, "--out", path("b.png[compression=0]")});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(decodedBytes(readBytes(path("b.png[compression=0]"))).size(), 200u * 150 * 3);
  ToolRun probe = sips({"-g", "pixelWidth", "-s", "format", "gif", photo, "--out", path("c.gif")});
  EXPECT_EQ(probe.out, photo + "\n  pixelWidth: 200\n") << probe.err;
  EXPECT_EQ(listFolder(dir_.string()),
            (std::vector<std::string>{"a.jpg", "a.jpg[fail]", "b.png[compression=0]", "c.gif", "noise.jpg"}));
}

// A name of 255 bytes, the most a name may hold, is edited in place as any other: the hidden name
// the result is written under first is cut to fit. Pixels and texts alone take different writers.
TEST_F(SipsTool, TheLongestNameIsEditedInPlace) {
  const std::string name = std::string(251, 'x') + ".jpg";
  std::string photo = path(name);
  fs::copy_file(makeNoise("noise.jpg"), photo);
  std::string before = readBytes(photo);
  ToolRun flip = sips({"-f", "horizontal", photo});
  ASSERT_EQ(flip.status, 0) << flip.err;
  EXPECT_NE(decodedBytes(readBytes(photo)), decodedBytes(before));
  ToolRun texts = sips({"-s", "artist", "Long Name", photo});
  EXPECT_EQ(texts.status, 0) << texts.err;
  EXPECT_EQ(exiftool({"-s3", "-Artist", photo}).out, "Long Name\n");
  EXPECT_EQ(listFolder(dir_.string()), (std::vector<std::string>{"noise.jpg", name}));
}

// An SVG gets only its own bytes: its includes and images that point at a neighbour, an absolute
// path or the network render as nothing, while what the file itself holds is drawn.
TEST_F(SipsTool, AnSvgReadsNoOtherFile) {
  std::ofstream(path("secret.txt")) << "top secret words of the neighbour";
  ASSERT_EQ(sips({"-s", "format", "png", makeNoise("bright.jpg"), "--out", path("red.png")}).status, 0);
  std::string png = readBytes(path("red.png"));
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
  const std::string red = std::string("data:image/png;base64,") + encoded;
  g_free(encoded);
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                          "xmlns:xi=\"http://www.w3.org/2001/XInclude\" width=\"60\" height=\"40\">";
  const std::pair<std::string, bool> cases[] = {
      {"<text x=\"0\" y=\"20\" font-size=\"20\"><xi:include href=\"secret.txt\" parse=\"text\"/></text>", false},
      {"<text x=\"0\" y=\"20\" font-size=\"20\"><xi:include href=\"" + path("secret.txt") + "\" parse=\"text\"/></text>",
       false},
      {"<image href=\"red.png\" width=\"60\" height=\"40\"/>", false},
      {"<image xlink:href=\"file://" + path("red.png") + "\" width=\"60\" height=\"40\"/>", false},
      {"<image href=\"" + path("red.png") + "\" width=\"60\" height=\"40\"/>", false},
      {"<image href=\"http://127.0.0.1:9/red.png\" width=\"60\" height=\"40\"/>", false},
      {"<image href=\"" + red + "\" width=\"60\" height=\"40\"/>", true},
  };
  for (const auto& [body, drawn] : cases) {
    std::string holiday = path("holiday.jpg");
    std::ofstream(holiday) << svg << body << "</svg>\n";
    ToolRun run = sips({"-s", "format", "png", holiday, "--out", path("out.png")});
    ASSERT_EQ(run.status, 0) << body << run.err;
    EXPECT_EQ(averageOf(readBytes(path("out.png"))) > 0, drawn) << body;
  }
}

// A failure is one line that names the file as the user gave it, its control characters escaped,
// and says what is wrong with it: a text file is not an image, not a format to choose.
TEST_F(SipsTool, ErrorLinesNameTheUsersFileOnOneLine) {
  std::string notes = path("two\nlines\x1b.jpg");
  std::ofstream(notes) << "These are notes, not pixels.\n";
  std::string shown = dir_.string() + "/two\\nlines\\x1b.jpg";
  const std::pair<Args, std::string> cases[] = {
      {{"-f", "horizontal"}, "not an image this tool can read"},
      {{"-s", "format", "png"}, "not an image this tool can read"},
      {{"-s", "artist", "A"}, "not an image whose texts this tool can write"},
  };
  for (const auto& [recipe, says] : cases) {
    Args args = recipe;
    args.push_back(notes);
    ToolRun run = sips(args);
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err, "Error: " + shown + ": " + says + "\n");
  }
  EXPECT_EQ(listFolder(dir_.string()), (std::vector<std::string>{"two\nlines\x1b.jpg"}));
}

// A result is never written in place of a device or pipe, whatever link leads there.
TEST_F(SipsTool, OnlyAFileIsReplaced) {
  std::string photo = makeImage("photo.png");
  fs::create_symlink("/dev/null", path("null.png"));
  ASSERT_EQ(::mkfifo(path("pipe.png").c_str(), 0600), 0);
  for (const char* target : {"null.png", "pipe.png"}) {
    ToolRun run = sips({"-f", "horizontal", photo, "--out", path(target)});
    EXPECT_NE(run.status, 0) << target;
    EXPECT_NE(run.err.find(": not a file\n"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(listFolder(dir_.string()), (std::vector<std::string>{"null.png", "photo.png", "pipe.png"}));
}

class SipsAsNobody : public SipsTool {
 protected:
  void SetUp() override {
    if (::getuid() != 0) GTEST_SKIP() << "needs the super-user to act as nobody";
    SipsTool::SetUp();
    nobody_ = ::getpwnam("nobody");
    ASSERT_NE(nobody_, nullptr);
    fs::permissions(dir_, fs::perms::all);
  }

  ToolRun sipsAsNobody(const Args& args) const {
    Args full{"--reuid=" + std::to_string(nobody_->pw_uid), "--regid=" + std::to_string(nobody_->pw_gid),
              "--clear-groups", SIPS_TOOL_PATH};
    full.insert(full.end(), args.begin(), args.end());
    return runProgram(SETPRIV_PATH, full);
  }

  struct passwd* nobody_ = nullptr;
};

// In a folder anyone may write to, a file the user may not write is not replaced through it.
TEST_F(SipsAsNobody, AFileTheUserCannotWriteIsRefused) {
  struct Case {
    const char* name;
    bool ownedByNobody;
    mode_t mode;
  };
  for (const Case& c : {Case{"readonly.png", true, 0444}, Case{"roots.png", false, 0644}}) {
    std::string file = makeImage(c.name);
    if (c.ownedByNobody) {
      ASSERT_EQ(::chown(file.c_str(), nobody_->pw_uid, nobody_->pw_gid), 0);
    }
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    std::string original = readBytes(file);
    for (const Args& recipe : {Args{"-f", "horizontal"}, Args{"-s", "artist", "Someone"}}) {
      Args args = recipe;
      args.push_back(file);
      ToolRun run = sipsAsNobody(args);
      EXPECT_NE(run.status, 0) << c.name;
      EXPECT_EQ(run.err, "Error: " + file + ": cannot replace the file: Permission denied\n") << c.name;
      EXPECT_TRUE(readBytes(file) == original) << c.name;
      struct stat info;
      ASSERT_EQ(::stat(file.c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, c.ownedByNobody ? nobody_->pw_uid : 0u) << c.name;
    }
  }
  EXPECT_EQ(listFolder(dir_.string()), (std::vector<std::string>{"readonly.png", "roots.png"}));
}

// The result keeps the replaced file's mode, owner, group and extended attributes where the user
// may set them; a group the user is not in cannot be kept, and its permissions then go too.
TEST_F(SipsAsNobody, TheResultKeepsModeOwnerGroupAndAttributes) {
  std::string file = makeImage("kept.png");
  ASSERT_EQ(::chown(file.c_str(), 1234, 5678), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_EQ(::setxattr(file.c_str(), "user.tag", "holiday", 7, 0), 0);
  for (const Args& recipe : {Args{"-f", "horizontal"}, Args{"-s", "artist", "Someone"}}) {
    Args args = recipe;
    args.push_back(file);
    ToolRun run = sips(args);
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat info;
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 5678u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    char tag[16] = {};
    EXPECT_EQ(::getxattr(file.c_str(), "user.tag", tag, sizeof(tag)), 7);
    EXPECT_STREQ(tag, "holiday");
  }

  std::string shared = makeImage("shared.png");
  ASSERT_EQ(::chown(shared.c_str(), nobody_->pw_uid, 0), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 0664), 0);
  ToolRun run = sipsAsNobody({"-f", "vertical", shared});
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat info;
  ASSERT_EQ(::stat(shared.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, nobody_->pw_uid);
  EXPECT_EQ(info.st_gid, nobody_->pw_gid);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(listFolder(dir_.string()), (std::vector<std::string>{"kept.png", "shared.png"}));
}

}  // namespace
}  // namespace lensbrook::sips::testing
