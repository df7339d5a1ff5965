// What a batch may write: the item itself or a new file beside it, and nothing outside the drop.
#include <functional>

#include "tests/lensBrooklet/engine_fixture.h"

namespace lensbrook::testing {
namespace {

using Outcomes = std::vector<std::pair<std::string, ItemOutcome>>;

// SetUp calls toolWritesOutputs, so tool runs produce the output files whose contents these tests
// compare against "converted".
class BatchBoundsTest : public EngineTest {
 protected:
  void SetUp() override { toolWritesOutputs(); }

  // Resets the fake file system, the recorded invocations and the log, so that each table row in
  // one test starts clean.
  void startOver() {
    files = fakes::VirtualFileSystem();
    processes.invocations.clear();
    log.lines.clear();
  }

  // Pairs each item with its outcome, in the order of engine().itemResults.
  Outcomes outcomes() {
    Outcomes all;
    for (const auto& result : engine().itemResults) all.emplace_back(result.item, result.outcome);
    return all;
  }
};

// The result of converting to jpeg goes beside the item under its stem plus ".jpg". When that name
// is taken by a file, a folder, a link or a dangling link, the first free " (n)" name is used, for
// example " (3)" when " (2)" is taken as well. An item already named .jpg is written in place. A
// read-only name stops the run and logs "no result name".
TEST_F(BatchBoundsTest, ConvertedResultNeverReplacesWhatHasItsName) {
  const struct {
    const char* name;
    std::function<void(fakes::VirtualFileSystem&)> before;
    std::string item;
    // Empty when the tool is not run.
    std::string out;  // "" when the tool is not run
    ItemOutcome outcome;
  } cases[] = {
      {"free name", [](auto&) {}, "/in/scan.tiff", "/in/scan.jpg", ItemOutcome::Done},
      {"a photo", [](auto& fs) { fs.addFile("/in/scan.jpg", "photo"); }, "/in/scan.tiff", "/in/scan (2).jpg",
       ItemOutcome::WentToOtherName},
      {"its copies too",
       [](auto& fs) {
         fs.addFile("/in/scan.jpg", "photo");
         fs.addFile("/in/scan (2).jpg", "copy");
       },
       "/in/scan.tiff", "/in/scan (3).jpg", ItemOutcome::WentToOtherName},
      {"a folder", [](auto& fs) { fs.addFile("/in/scan.jpg/scan.tiff", "inside"); }, "/in/scan.tiff",
       "/in/scan (2).jpg", ItemOutcome::WentToOtherName},
      {"a link to a file", [](auto& fs) { fs.addLink("/in/scan.jpg", "/out/v.jpg"); }, "/in/scan.tiff",
       "/in/scan (2).jpg", ItemOutcome::WentToOtherName},
      {"a dangling link", [](auto& fs) { fs.addLink("/in/scan.jpg", "/out/none.jpg"); }, "/in/scan.tiff",
       "/in/scan (2).jpg", ItemOutcome::WentToOtherName},
      {"no extension", [](auto& fs) { fs.addFile("/in/scan.jpg", "photo"); }, "/in/scan", "/in/scan (2).jpg",
       ItemOutcome::WentToOtherName},
      {"the item itself", [](auto&) {}, "/in/scan.jpg", "/in/scan.jpg", ItemOutcome::Done},
      {"name cannot be made", [](auto& fs) { fs.readOnly.insert("/in/scan.jpg"); }, "/in/scan.tiff", "",
       ItemOutcome::LeftUntouched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    // Each row gets a file outside the drop that a link may point at, plus the item holding
    // "source". The snapshot taken afterwards is what unchanged paths are compared against.
    files.addFile("/out/v.jpg", "outside");
    files.addFile(c.item, "source");
    c.before(files);
    const fakes::VirtualFileSystem untouched = files;
    setRecipe(Strings{"-s", "format", "jpeg"});

    engine().applicationOpenFiles({c.item});

    const std::vector<Strings> runs = toolRuns();
    if (c.out.empty()) {
      EXPECT_TRUE(runs.empty());
      EXPECT_EQ(log.lines, Strings{"no result name: " + c.item});
    } else {
      // The tool receives the recipe, then the item, then "--out" and the chosen result path.
      EXPECT_EQ(runs, (std::vector<Strings>{{"-s", "format", "jpeg", c.item, "--out", c.out}}));
      EXPECT_EQ(files.contents(c.out), "converted");
    }
    EXPECT_EQ(outcomes(), (Outcomes{{c.item, c.outcome}}));
    // Any path other than the result keeps its contents, including the link target /out/v.jpg, so
    // nothing that already held the name is overwritten.
    for (const std::string path : {"/in/scan.jpg", "/in/scan (2).jpg", "/in/scan.jpg/scan.tiff", "/out/v.jpg"}) {
      if (path != c.out) {
        EXPECT_EQ(files.contents(path), untouched.contents(path)) << path;
      }
    }
    // The source is left as it was, except when it is also the result.
    if (c.item != c.out) {
      EXPECT_EQ(files.contents(c.item), "source");
    }
  }
}

// The existing scan.jpg forces the " (2)" name. The tool exits with status 1 and no whileRunning
// action, and the reserved " (2)" name must not remain. Both failures are logged against that
// name.
TEST_F(BatchBoundsTest, FailedConversionLeavesNoReservedName) {
  files.addFile("/in/scan.jpg", "photo");
  files.addFile("/in/scan.tiff", "source");
  processes.exitStatus = 1;
  processes.whileRunning = nullptr;
  setRecipe(Strings{"-s", "format", "jpeg"});
  engine().applicationOpenFiles({"/in/scan.tiff"});
  EXPECT_FALSE(files.exists("/in/scan (2).jpg"));
  EXPECT_EQ(log.lines, (Strings{"run failed: /in/scan (2).jpg", "date failed: /in/scan (2).jpg"}));
  EXPECT_EQ(outcomes(), (Outcomes{{"/in/scan.tiff", ItemOutcome::ToolFailed}}));
}

// A link found inside a dropped folder is followed only when its target lies inside the drop.
// to-e.jpg leads into E and is processed there, so E's b.jpg then counts as a repeat. Links
// leading outside, by an absolute path or by "..", to an outside folder or to nothing are passed
// over and logged. Items dropped directly, including a link to a file or to a folder, are taken as
// given, which makes four tool runs.
TEST_F(BatchBoundsTest, LinksFoundInADroppedFolderMustLeadInsideTheDrop) {
  files.addFile("/in/D/a.jpg");
  files.addLink("/in/D/to-e.jpg", "/in/E/b.jpg");     // into another dropped folder
  files.addLink("/in/D/to-a.jpg", "a.jpg");            // to a file already handled
  files.addLink("/in/D/out.jpg", "/elsewhere/v.jpg");  // outside
  files.addLink("/in/D/up.jpg", "../../elsewhere/v.jpg");
  files.addLink("/in/D/dir", "/elsewhere");
  files.addLink("/in/D/gone.jpg", "/elsewhere/none.jpg");
  files.addFile("/in/E/b.jpg");
  files.addFile("/elsewhere/v.jpg", "outside");
  files.addFile("/elsewhere/w.jpg", "outside");
  files.addLink("/in/direct.jpg", "/elsewhere/w.jpg");  // dropped by the user: its target is the item
  files.addFile("/other/p.jpg");
  files.addLink("/in/F", "/other");                      // a dropped link to a folder is a folder
  setRecipe(Strings{"-f", "vertical"});

  engine().applicationOpenFiles({"/in/D", "/in/E", "/in/direct.jpg", "/in/F"});

  EXPECT_EQ(outcomes(), (Outcomes{{"/in/D/a.jpg", ItemOutcome::Done},
                                  {"/in/D/to-e.jpg", ItemOutcome::Done},
                                  {"/in/D/to-a.jpg", ItemOutcome::PassedOverRepeat},
                                  {"/in/D/out.jpg", ItemOutcome::PassedOverLink},
                                  {"/in/D/up.jpg", ItemOutcome::PassedOverLink},
                                  {"/in/D/dir", ItemOutcome::PassedOverLink},
                                  {"/in/D/gone.jpg", ItemOutcome::PassedOverLink},
                                  {"/in/E/b.jpg", ItemOutcome::PassedOverRepeat},
                                  {"/in/direct.jpg", ItemOutcome::Done},
                                  {"/in/F/p.jpg", ItemOutcome::Done}}));
  EXPECT_EQ(log.lines, (Strings{"outside: /in/D/out.jpg", "outside: /in/D/up.jpg", "outside: /in/D/dir",
                                "outside: /in/D/gone.jpg"}));
  EXPECT_EQ(toolRuns().size(), 4u);
}

// Files ending "_original" are passed over whether they are found in a folder, dropped directly or
// matched by a type filter. Under the "jpg_original" filter, x.jpg itself is Skipped. Dropping a
// file twice, or dropping a file this batch has just written (a.jpg from a.tif), gives
// PassedOverRepeat.
TEST_F(BatchBoundsTest, BackupsAndFilesAlreadyHandledAreNeverProcessed) {
  const struct {
    const char* name;
    Strings recipe;
    std::optional<Strings> types;
    Strings dropped;
    Outcomes expected;
  } cases[] = {
      {"backup beside its photo", {"-f", "vertical"}, std::nullopt, {"/in/D"},
       {{"/in/D/x.jpg", ItemOutcome::Done}, {"/in/D/x.jpg_original", ItemOutcome::PassedOverBackup}}},
      {"backup dropped itself", {"-f", "vertical"}, std::nullopt, {"/in/D/x.jpg_original"},
       {{"/in/D/x.jpg_original", ItemOutcome::PassedOverBackup}}},
      {"backup under a filter that takes it", {"-f", "vertical"}, Strings{"jpg_original"}, {"/in/D"},
       {{"/in/D/x.jpg", ItemOutcome::Skipped}, {"/in/D/x.jpg_original", ItemOutcome::PassedOverBackup}}},
      {"dropped twice", {"-f", "vertical"}, std::nullopt, {"/in/D/x.jpg", "/in/D/x.jpg"},
       {{"/in/D/x.jpg", ItemOutcome::Done}, {"/in/D/x.jpg", ItemOutcome::PassedOverRepeat}}},
      // The second item names what the first one wrote.
      {"result of this batch", {"-s", "format", "jpeg"}, std::nullopt, {"/in/a.tif", "/in/a.jpg"},
       {{"/in/a.tif", ItemOutcome::Done}, {"/in/a.jpg", ItemOutcome::PassedOverRepeat}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    files.addFile("/in/D/x.jpg", "photo");
    files.addFile("/in/D/x.jpg_original", "original");
    files.addFile("/in/a.tif", "tiff");
    // Rows without a type filter turn backups on instead. The checks below then confirm that the
    // old backup keeps its contents and that no "_original_original" file appears.
    setRecipe(c.recipe, c.types ? std::optional(PropertyList::dictionary({{"NSFileTypes", PropertyList::stringArray(*c.types)}}))
                                : std::optional(PropertyList::dictionary({{"NSBackupImage", PropertyList::string("1")}})));
    engine().applicationOpenFiles(c.dropped);
    EXPECT_EQ(outcomes(), c.expected);
    EXPECT_EQ(files.contents("/in/D/x.jpg_original"), "original");
    EXPECT_FALSE(files.exists("/in/D/x.jpg_original_original"));
  }
}

}  // namespace
}  // namespace lensbrook::testing
