// The built droplet with the real image tool on folders made here: it writes the items it was
// given, or new files beside them, and nothing else; every other file keeps its bytes.
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips8>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

#include "shared/path_text.h"
#include "tests/droplet_integration/droplet_fixture.h"
#include "tests/shared/nested_lists.h"

namespace lensbrook::testing {
namespace {

namespace fs = std::filesystem;

// Defaulted equality lets EXPECT_EQ compare the optional<Size> that imageSize returns with an
// expected Size.
struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

// Every entry below `root` by relative path: a link's target, a file's bytes, or "folder".
std::map<std::string, std::string> snapshot(const std::string& root) {
  // Keys are paths relative to root, so snapshots of the same tree compare entry by entry.
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    // Links are tested first because is_directory follows links: a link to a folder would
    // otherwise read as "folder", and a link to a file would record its target's bytes.
    if (entry.is_symlink()) {
      entries[relative] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[relative] = "folder";
    } else {
      // The whole file is read in binary, so a change to any byte changes the value.
      std::ifstream in(entry.path(), std::ios::binary);
      entries[relative] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return entries;
}

// A gradient picture of `size`, in the format its name's extension says.
void makeImage(const std::string& path, Size size) {
  // Band 0 of xyz holds each pixel's x and band 1 its y. At (15, 10) of a 30 by 20 picture, both
  // ramps give 127.5, so the grey there is 127.5.
  vips::VImage xy = vips::VImage::xyz(size.width, size.height);
  vips::VImage grey = (xy[0] * (255.0 / size.width) + xy[1] * (255.0 / size.height)) / 2;
  // The three bands are cast to 8 bits so the JPEG, PNG and TIFF savers all accept the picture;
  // write_to_file picks the saver from the extension.
  grey.bandjoin(grey).bandjoin(xy[1] * (255.0 / size.height)).cast(VIPS_FORMAT_UCHAR).write_to_file(path.c_str());
}

std::optional<Size> imageSize(const std::string& path) {
  // With "fail" set, a load error aborts the load instead of being passed over as a warning.
  VipsImage* image = vips_image_new_from_file(path.c_str(), "fail", TRUE, nullptr);
  if (image == nullptr) {
    // Clears the error buffer so a message from an expected failure does not carry into later
    // checks.
    vips_error_clear();
    return std::nullopt;
  }
  Size size{vips_image_get_width(image), vips_image_get_height(image)};
  // Decoding every pixel proves the file complete.
  double mean = 0;
  // vips_avg decodes every pixel, so a truncated file whose header still opens fails here.
  const bool whole = vips_avg(image, &mean, nullptr) == 0;
  g_object_unref(image);
  vips_error_clear();
  return whole ? std::optional(size) : std::nullopt;
}

PropertyList typesOf(const std::vector<std::string>& extensions) {
  return PropertyList::dictionary({{"NSFileTypes", PropertyList::stringArray(extensions)}});
}

class DropletBoundsTest : public DropletFixture {
 protected:
  void SetUp() override {
    // Being static, this initialises libvips once per process, however many tests run SetUp.
    static const bool started = VIPS_INIT("droplet_bounds_test") == 0;
    ASSERT_TRUE(started);
    // The droplet puts each file's old date back, so a cached load would show the old picture.
    vips_cache_set_max(0);
    DropletFixture::SetUp();
    // The bundle's own tool, in place of the recording stand-in.
    ::unlink(tool.c_str());
    ASSERT_TRUE(files.copyFile(std::string(LENSBROOKLET_BUNDLE) + "/Contents/MacOS/sips", tool));
    fs::create_directories(work + "/D");
    fs::create_directories(work + "/outside");
  }

  // The droplet's log line for `key` and the item `relative`, as a terminal shows it.
  std::string logged(const std::string& key, const std::string& relative) {
    // Joining with `work` gives the absolute item path that the droplet puts in its log;
    // printableText turns it into the escaped form.
    return printableText(logLine(key, work + "/" + relative));
  }

  std::string work = temp / "work";
};

// Each row builds a fresh tree, writes its recipe and drops its items. Entries not in `written`
// must keep their bytes, and each one in `written` must be a whole picture of the listed size and
// either new or changed. No unlisted entry may appear.
TEST_F(DropletBoundsTest, WritesOnlyTheItemsOrNewFilesBesideThem) {
  using Setup = std::function<void(const std::string& work)>;
  // These names hold text laid out like the tool's pixelHeight and pixelWidth answer, once on one
  // line and once across lines.
  const std::string fooled = "D/x pixelHeight: 1 pixelWidth: 1 .jpg";
  const std::string fooledByLines = "D/y\n  pixelHeight: 1\n  pixelWidth: 1\n.jpg";
  // These names hold control characters; the last check of each row forbids any of them from
  // reaching stderr raw.
  const std::string escapes = "D/\x1b]0;owned\x07\x1b[31mred.jpg";
  const std::string escapingLink = "D/\x1b[2Jlink.jpg";
  const struct {
    const char* name;
    std::vector<std::string> recipe;
    std::optional<PropertyList> types;
    Setup setup;
    std::vector<std::string> dropped;
    std::map<std::string, Size> written;  // new or rewritten files and their sizes afterwards
    std::vector<std::pair<std::string, std::string>> logged;  // key, item
  } rows[] = {
      {"a photo has the TIFF's result name",
       {"-r", "90", "-s", "format", "jpeg"}, typesOf({"tif", "tiff"}),
       [](const std::string& w) {
         // Because scan.jpg exists, the JPEG made from scan.tiff takes "scan (2).jpg", turned from
         // 30 by 20 to 20 by 30. The filter keeps scan.jpg itself from being an item.
         makeImage(w + "/D/scan.tiff", {30, 20});
         makeImage(w + "/D/scan.jpg", {40, 10});
       },
       {"D"}, {{"D/scan (2).jpg", {20, 30}}}, {}},
      // Without a filter the photo is an item too: turned once, and the new result never again.
      {"a photo has the TIFF's result name, no filter",
       {"-r", "90", "-s", "format", "jpeg"}, std::nullopt,
       [](const std::string& w) {
         makeImage(w + "/D/scan.tiff", {30, 20});
         makeImage(w + "/D/scan.jpg", {40, 10});
       },
       {"D"}, {{"D/scan (2).jpg", {20, 30}}, {"D/scan.jpg", {10, 40}}}, {}},
      {"a PNG has the JPEG's result name",
       {"-r", "90", "-s", "format", "png"}, std::nullopt,
       [](const std::string& w) {
         // beach (2).png is the rotated JPEG. beach.png is an item too, so it is rotated in place
         // from 40 by 10 to 10 by 40.
         makeImage(w + "/D/beach.jpg", {30, 20});
         makeImage(w + "/D/beach.png", {40, 10});
       },
       {"D"}, {{"D/beach (2).png", {20, 30}}, {"D/beach.png", {10, 40}}}, {}},
      {"the result name is a link to a folder outside",
       {"-s", "format", "jpeg"}, std::nullopt,
       [](const std::string& w) {
         // photo.jpg is a link to a folder outside D, so the result falls to "photo (2).jpg" and
         // the link is logged once. outside/dir/photo.tiff must keep its bytes.
         makeImage(w + "/D/photo.tiff", {30, 20});
         fs::create_directory(w + "/outside/dir");
         makeImage(w + "/outside/dir/photo.tiff", {50, 50});
         fs::create_directory_symlink("../outside/dir", w + "/D/photo.jpg");
       },
       {"D"}, {{"D/photo (2).jpg", {30, 20}}}, {{"LINK_OUTSIDE_DROP_FAILED", "D/photo.jpg"}}},
      {"the result name is a link to a file outside",
       {"-s", "format", "jpeg"}, std::nullopt,
       [](const std::string& w) {
         makeImage(w + "/D/other.tiff", {30, 20});
         makeImage(w + "/outside/o.jpg", {40, 10});
         fs::create_symlink("../outside/o.jpg", w + "/D/other.jpg");
       },
       {"D"}, {{"D/other (2).jpg", {30, 20}}}, {{"LINK_OUTSIDE_DROP_FAILED", "D/other.jpg"}}},
      {"the result name is a folder",
       {"-s", "format", "jpeg"}, typesOf({"tiff"}),
       [](const std::string& w) {
         // A real folder named photo.jpg is descended into: its photo.tiff becomes
         // photo.jpg/photo.jpg at the same 50 by 50 size, since this recipe does not rotate.
         makeImage(w + "/D/photo.tiff", {30, 20});
         fs::create_directory(w + "/D/photo.jpg");
         makeImage(w + "/D/photo.jpg/photo.tiff", {50, 50});
       },
       {"D"}, {{"D/photo (2).jpg", {30, 20}}, {"D/photo.jpg/photo.jpg", {50, 50}}}, {}},
      {"a link in the dropped folder leads outside",
       {"-r", "90"}, typesOf({"jpg"}),
       [](const std::string& w) {
         // The link's target lies outside, so only a.jpg is rotated, and the link is logged once.
         makeImage(w + "/D/a.jpg", {30, 20});
         makeImage(w + "/outside/v.jpg", {40, 10});
         fs::create_symlink("../outside/v.jpg", w + "/D/link.jpg");
       },
       {"D"}, {{"D/a.jpg", {20, 30}}}, {{"LINK_OUTSIDE_DROP_FAILED", "D/link.jpg"}}},
      {"a link dropped itself leads to its item",
       {"-r", "90"}, typesOf({"jpg"}),
       [](const std::string& w) {
         // A link that is dropped directly has its target rotated in place, from 40 by 10 to 10 by
         // 40, while the link itself keeps its target.
         makeImage(w + "/outside/v.jpg", {40, 10});
         fs::create_symlink("../outside/v.jpg", w + "/D/link.jpg");
       },
       {"D/link.jpg"}, {{"outside/v.jpg", {10, 40}}}, {}},
      {"names that pose as the probe's answer",
       {"--resampleHeightWidthMax", "100"}, typesOf({"jpg"}),
       [&](const std::string& w) {
         // A maximum of 100 fits 3000 by 1500 and 300 by 150 both to 100 by 50, so the checked
         // sizes show the real dimensions were read rather than the 1 by 1 spelled in the names.
         makeImage(w + "/" + fooled, {3000, 1500});
         makeImage(w + "/" + fooledByLines, {300, 150});
       },
       {"D"}, {{fooled, {100, 50}}, {fooledByLines, {100, 50}}}, {}},
      {"names that hold terminal escapes",
       {"-r", "90"}, typesOf({"jpg"}),
       [&](const std::string& w) {
         makeImage(w + "/" + escapes, {30, 20});
         makeImage(w + "/outside/v.jpg", {40, 10});
         fs::create_symlink("../outside/v.jpg", w + "/" + escapingLink);
       },
       {"D"}, {{escapes, {20, 30}}}, {{"LINK_OUTSIDE_DROP_FAILED", escapingLink}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Clearing `work` and rebuilding D and outside gives every row an empty tree.
    fs::remove_all(work);
    fs::create_directories(work + "/D");
    fs::create_directories(work + "/outside");
    row.setup(work);
    // A row without a filter still writes an empty dictionary, so the previous row's types file is
    // replaced.
    writeRecipe(row.recipe, row.types.value_or(PropertyList::dictionary({})));
    const auto before = snapshot(work);
    std::vector<std::string> dropped;
    for (const std::string& path : row.dropped) dropped.push_back(work + "/" + path);

    const DropletRun run = drop(dropped);

    EXPECT_EQ(run.status, 0) << run.err;
    const auto after = snapshot(work);
    // This covers files outside D and link targets as well as the sources.
    for (const auto& [path, bytes] : before) {
      if (row.written.count(path) == 0) {
        EXPECT_TRUE(after.count(path) && after.at(path) == bytes) << path;
      }
    }
    for (const auto& [path, size] : row.written) {
      EXPECT_EQ(imageSize(work + "/" + path), size) << path;
      EXPECT_TRUE(after.count(path) && (!before.count(path) || before.at(path) != after.at(path))) << path;
    }
    // Any entry the droplet created but was not expected to, such as a stray temporary or an extra
    // result, fails here.
    for (const auto& [path, bytes] : after) {
      EXPECT_TRUE(before.count(path) || row.written.count(path)) << "unexpected " << path;
    }
    for (const auto& [key, item] : row.logged) EXPECT_EQ(countLines(run.err, logged(key, item)), 1) << run.err;
    // No byte of a name reaches the terminal as a control character.
    EXPECT_EQ(run.err.find_first_of("\x1b\x07\x9b"), std::string::npos) << run.err;
  }
}

TEST_F(DropletBoundsTest, BackupIsNeverProcessedReplacedOrLost) {
  makeImage(work + "/D/x.jpg", {30, 20});
  // The bytes before any drop are the ones the backup must keep on every run.
  const std::string original = *files.readFile(work + "/D/x.jpg");
  writeRecipe(Call{"-r", "90"}, PropertyList::dictionary({{"NSBackupImage", PropertyList::string("1")}}));

  // Each drop rotates x.jpg again, giving 20 by 30, then 30 by 20, then 20 by 30. The backup must
  // keep the first bytes throughout: it is neither rotated nor replaced by a copy of a rotated
  // picture.
  for (int drops = 1; drops <= 3; ++drops) {
    const DropletRun run = drop({work + "/D"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(files.readFile(work + "/D/x.jpg_original"), original) << drops;
    EXPECT_EQ(imageSize(work + "/D/x.jpg"), (drops % 2 ? Size{20, 30} : Size{30, 20})) << drops << run.err;
  }
  // Exactly two names remain, so repeated drops create no second backup.
  EXPECT_EQ(namesIn(work + "/D"), (std::vector<std::string>{"x.jpg", "x.jpg_original"}));
}

TEST_F(DropletBoundsTest, DeepPropertyListsAreRefusedWithALogLine) {
  const std::string resources = droplet + "/Contents/Resources";
  const struct {
    std::string file, line;
  } cases[] = {
      {resources + "/dropletAttributes.plist", logLine("READING_SETTINGS_FAILED", resources + "/dropletAttributes.plist")},
      {resources + "/dropletTypes.plist", logLine("READING_SETTINGS_FAILED", resources + "/dropletTypes.plist")},
      {resources + "/en.lproj/lensBrookletEngine.strings",
       "Error: cannot read the string table " + resources + "/en.lproj/lensBrookletEngine.strings"},
      {droplet + "/Contents/Info.plist", "Error: no LensBrookSiteURL in " + droplet + "/Contents/Info.plist"},
  };
  for (const auto& c : cases) {
    // Each settings file is replaced, in turn, with a property list nested 100000 levels deep,
    // once as XML and once as binary. The trace tells the two forms apart by the binary form's
    // "bplist" header.
    for (const std::string& deep : {nestedXml(100'000), nestedBinary(100'000)}) {
      SCOPED_TRACE(c.file + (deep.starts_with("bplist") ? " binary" : " xml"));
      writeRecipe(Call{"-r", "90"}, typesOf({"jpg"}));
      // The file's earlier bytes are kept and written back at the end of the case, so the next
      // case starts from a readable file; a missing file keeps "".
      const std::string kept = files.readFile(c.file).value_or("");
      ASSERT_TRUE(files.writeFileAtomically(c.file, deep));
      // The picture is rewritten for each case.
      makeImage(work + "/D/x.jpg", {30, 20});

      const DropletRun run = drop({work + "/D/x.jpg"});

      // Without its recipe the droplet touches nothing, and says so in its exit status too.
      EXPECT_EQ(run.status, c.file.ends_with("dropletAttributes.plist") ? 1 : 0) << run.err;
      EXPECT_EQ(countLines(run.err, c.line), 1) << run.err;
      ASSERT_TRUE(files.writeFileAtomically(c.file, kept));
    }
  }
}

// Two droplets converting one folder at the same time: every source keeps its bytes and every
// result is a whole picture under a name of its own.
TEST_F(DropletBoundsTest, TwoDropletsOnOneFolderAtOnceCorruptNothing) {
  // Widths 40 to 45 let each result's size identify its source.
  constexpr int kPhotos = 6;
  for (int i = 0; i < kPhotos; ++i) makeImage(work + "/D/p" + std::to_string(i) + ".tif", {40 + i, 30});
  writeRecipe(Call{"-s", "format", "jpeg"}, typesOf({"tif"}));
  const auto before = snapshot(work);

  DropletRun first, second;
  // Distinct run names keep the two runs' input, out and err files apart.
  std::thread other([&] { second = drop({work + "/D"}, "\n", "", "second-"); });
  first = drop({work + "/D"}, "\n", "", "first-");
  other.join();

  EXPECT_EQ(first.status + second.status, 0) << first.err << second.err;
  const auto after = snapshot(work);
  for (const auto& [path, bytes] : before) EXPECT_EQ(after.at(path), bytes) << path;
  // Each source gains exactly two results: one run takes pN.jpg, and the other falls to "pN
  // (2).jpg".
  EXPECT_EQ(after.size(), before.size() + 2 * kPhotos);
  for (int i = 0; i < kPhotos; ++i) {
    // Both names must hold whole pictures of the source's size, so neither run wrote over the
    // other's result.
    for (const std::string& name : {"p" + std::to_string(i) + ".jpg", "p" + std::to_string(i) + " (2).jpg"}) {
      EXPECT_EQ(imageSize(work + "/D/" + name), (Size{40 + i, 30})) << name;
    }
  }
}

}  // namespace
}  // namespace lensbrook::testing
