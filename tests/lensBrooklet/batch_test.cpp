/*
 * Drives the engine end to end through applicationOpenFiles with the fixture's fakes, checking
 * what a drop of paths becomes: which items are collected and in what order, which tool run and
 * output path each gets, when the modification warning appears, and how the batch ends.
 * Table-driven tests clear the fake records they read between cases, because the fixture keeps one
 * engine and one set of fakes for the whole test. processedItems takes each item from the last
 * argument of a processing run, which holds only for recipes that add no --out.
 */
#include <algorithm>
#include <deque>

#include "tests/lensBrooklet/engine_fixture.h"

namespace lensbrook::testing {
namespace {

class BatchTest : public EngineTest {
 protected:
  // The items that reached the tool, in order (recipe without --out, so the item is the last argument).
  Strings processedItems() const {
    Strings items;
    // toolRuns already leaves the probes out, so each entry here stands for one processing run.
    for (const auto& run : toolRuns()) items.push_back(run.back());
    return items;
  }
};

TEST_F(BatchTest, TheRoadOfOneDroplet) {
  // The format option makes the engine write a converted file beside the source, named from the
  // source's stem plus the jpg extension.
  setRecipe(Strings{"--resampleHeightWidthMax", "800", "-s", "format", "jpeg"});
  setTypes({"tif", "tiff"});
  files.addFile("/photos/F/a.tif", "tiff pixels", 1111);
  // A hidden name is never probed or run, so its contents are still unchanged at the end of the
  // test.
  files.addFile("/photos/F/.DS_Store", "finder", 2222);
  // Scripted probe replies are keyed by the last argument, so only the probe of a.tif gets the
  // sizes 900 and 1200.
  processes.outputByLastArgument["/photos/F/a.tif"] = fakes::RecordingProcessRunner::probeOutput("/photos/F/a.tif", 900, 1200);
  toolWritesOutputs();
  // The fixture holds the left option key by default; clearing the modifiers makes the warning
  // appear.
  keyboard.modifiers = 0;
  // The scripted answer presses Continue, so the batch goes on after the warning.
  alerts.answers = {kAlertDefault};

  engine().applicationOpenFiles({"/photos/F"});

  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(alerts.shown[0].style, AlertStyle::Critical);
  EXPECT_EQ(alerts.shown[0].title, "MODIFICATION_WARNING_TITLE");
  EXPECT_EQ(alerts.shown[0].defaultButton, "Continue");
  EXPECT_EQ(alerts.shown[0].alternateButton, "Quit");
  // With no scripted answer the alert resolves to the alternate button, Quit, which stops the
  // batch.
  EXPECT_EQ(alerts.shown[0].answerWithoutChoice, kAlertAlternate);
  EXPECT_EQ(probedItems(), Strings{"/photos/F/a.tif"});
  // The item comes after the recipe, and --out with the derived path comes after the item.
  EXPECT_EQ(toolRuns(), (std::vector<Strings>{{"--resampleHeightWidthMax", "800", "-s", "format", "jpeg", "/photos/F/a.tif",
                                               "--out", "/photos/F/a.jpg"}}));
  EXPECT_EQ(files.contents("/photos/F/a.jpg"), "converted");
  // The result takes over the source's date, 1111, rather than the moment it was written.
  EXPECT_EQ(files.dateOf("/photos/F/a.jpg"), 1111);
  // Converting writes a new file, so the source is kept as it was.
  EXPECT_EQ(files.contents("/photos/F/a.tif"), "tiff pixels");
  EXPECT_EQ(files.contents("/photos/F/.DS_Store"), "finder");
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(application.terminateCalls, 1);
  // The droplet runs one batch and then quits, so terminate is the last call recorded.
  EXPECT_EQ(journal.entries.back(), "terminate");
}

TEST_F(BatchTest, CollectsItemsInOrderAndSkipsHiddenAndOtherTypes) {
  files.addFile("/in/A/x.jpg");
  files.addFile("/in/A/B/y.jpg");
  files.addFile("/in/A/.DS_Store");
  files.addFile("/in/A/.cache/z.jpg");
  files.addFile("/in/A/Scan.JPG");
  files.addFile("/in/A/noext");
  files.addFile("/in/A/P.app/inner.jpg");
  files.addFile("/in/a.jpg");
  files.addFile("/in/b.jpg");
  files.addFile("/in/Q.app/inner.jpg");
  files.addDirectory("/in/Empty");
  files.addFile("/in/Locked/l.jpg");
  files.unlistable.insert("/in/Locked");
  files.addLink("/in/ALink", "/in/A/B");
  // Reading the cases: with no filter, folders and packages inside a dropped folder are items
  // themselves and are also descended, while a package dropped directly is one item. A hidden file
  // is skipped, yet z.jpg under .cache still comes through. The filter lowers the item's extension
  // but not its entries, so "JPG" matches nothing while "jpg" matches Scan.JPG. An empty entry
  // matches names that have no extension, such as B and noext.
  const struct {
    const char* name;
    Strings dropped;
    std::optional<Strings> types;
    Strings processed;
  } cases[] = {
      {"folder, no filter", {"/in/A"}, std::nullopt,
       {"/in/A/x.jpg", "/in/A/B", "/in/A/B/y.jpg", "/in/A/.cache/z.jpg", "/in/A/Scan.JPG", "/in/A/noext", "/in/A/P.app",
        "/in/A/P.app/inner.jpg"}},
      {"folder, jpg filter", {"/in/A"}, Strings{"jpg"},
       {"/in/A/x.jpg", "/in/A/B/y.jpg", "/in/A/.cache/z.jpg", "/in/A/Scan.JPG", "/in/A/P.app/inner.jpg"}},
      {"filter entries are not lowered", {"/in/A/Scan.JPG", "/in/a.jpg"}, Strings{"JPG"}, {}},
      {"empty entry takes names without extension", {"/in/A"}, Strings{""}, {"/in/A/B", "/in/A/noext"}},
      {"empty filter takes nothing", {"/in/A"}, Strings{}, {}},
      {"files and folders keep their order", {"/in/a.jpg", "/in/A/B", "/in/b.jpg"}, std::nullopt,
       {"/in/a.jpg", "/in/A/B/y.jpg", "/in/b.jpg"}},
      {"a dropped package is one item", {"/in/Q.app"}, std::nullopt, {"/in/Q.app"}},
      {"a link to a folder is a folder", {"/in/ALink"}, std::nullopt, {"/in/ALink/y.jpg"}},
      {"missing paths go to the tool", {"/in/gone.jpg"}, Strings{"jpg"}, {"/in/gone.jpg"}},
      {"empty and unlistable folders add nothing", {"/in/Empty", "/in/Locked"}, std::nullopt, {}},
      {"dropped hidden file", {"/in/A/.DS_Store"}, std::nullopt, {}},
      {"odd names reach the tool unchanged", {"/in/-x y\n.jpg", "/in/caf\xE9.JPG"}, Strings{"jpg"},
       {"/in/-x y\n.jpg", "/in/caf\xE9.JPG"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // processedItems reads every recorded run, so runs from earlier cases must go.
    processes.invocations.clear();
    // Without types, an empty dictionary is written: the types file is present but has no
    // NSFileTypes, unlike an empty array, which selects nothing.
    setRecipe(Strings{"-i"}, c.types ? std::optional(PropertyList::dictionary({{"NSFileTypes", PropertyList::stringArray(*c.types)}}))
                                     : std::optional(PropertyList::dictionary({})));
    engine().applicationOpenFiles(c.dropped);
    EXPECT_EQ(processedItems(), c.processed);
  }
}

TEST_F(BatchTest, OutputPathsFollowTheFormat) {
  toolWritesOutputs();
  // Worked cases: scan.tiff gives scan.jpg; a dot in a folder name (v1.2) is not an extension;
  // a.b.png with tiff gives a.b.tif, so only the last extension is replaced; -f alone adds no
  // --out; webp is used as its own extension.
  const struct {
    Strings recipe;
    std::string item;
    Strings tail;  // what follows the recipe; empty when the item is not run
    Strings logged;
  } cases[] = {
      {{"-s", "format", "jpeg"}, "/in/scan.tiff", {"/in/scan.tiff", "--out", "/in/scan.jpg"}, {}},
      {{"-s", "format", "jpeg"}, "/in/scan", {"/in/scan", "--out", "/in/scan.jpg"}, {}},
      {{"-s", "format", "jpeg"}, "/in/scan.jpg", {"/in/scan.jpg", "--out", "/in/scan.jpg"}, {}},
      {{"-s", "format", "jpeg"}, "/in/v1.2/scan", {"/in/v1.2/scan", "--out", "/in/v1.2/scan.jpg"}, {}},
      {{"-s", "format", "tiff"}, "/in/a.b.png", {"/in/a.b.png", "--out", "/in/a.b.tif"}, {}},
      {{"-f", "vertical"}, "/in/scan.tiff", {"/in/scan.tiff"}, {}},
      // Names outside the table are their own extension.
      {{"-s", "format", "webp"}, "/in/scan.tiff", {"/in/scan.tiff", "--out", "/in/scan.webp"}, {}},
      // No usable name: the item is left alone rather than converted over itself.
      {{"-s", "format"}, "/in/scan.tiff", {}, {"no format: /in/scan.tiff"}},
      {{"-s", "format", "../x"}, "/in/scan.tiff", {}, {"no format: /in/scan.tiff"}},
  };
  for (const auto& c : cases) {
    // For "-s format" the trace shows "format" itself, since it is the recipe's last word.
    SCOPED_TRACE(c.recipe.back() + " " + c.item);
    // A fresh file system each case, so a result written by an earlier case cannot make the next
    // output name taken.
    files = fakes::VirtualFileSystem();
    files.addFile("/in/scan.tiff");
    files.addDirectory("/in/v1.2");
    processes.invocations.clear();
    log.lines.clear();
    setRecipe(c.recipe);
    engine().applicationOpenFiles({c.item});
    // The expected run is the recipe followed by the tail; an empty tail means no run at all.
    Strings expected = c.recipe;
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(toolRuns(), c.tail.empty() ? std::vector<Strings>{} : std::vector<Strings>{expected});
    EXPECT_EQ(log.lines, c.logged);
  }
}

TEST_F(BatchTest, WarningUnlessAnOptionKeyIsHeld) {
  const struct {
    // Only the default answer goes on. The alternate button, the other button and no answer all
    // stop the batch. Either option mask, or both, skips the warning.
    std::uint32_t modifiers;
    std::deque<int> answers;  // empty: the user gives no answer
    bool warned;
    bool runs;
  } cases[] = {
      {0, {kAlertDefault}, true, true},        {0, {kAlertAlternate}, true, false},
      {0, {}, true, false},                    {kLeftOptionKeyMask, {}, false, true},
      {kRightOptionKeyMask, {}, false, true},  {kLeftOptionKeyMask | kRightOptionKeyMask, {}, false, true},
      {0x0100, {kAlertAlternate}, true, false},  {0, {kAlertOther}, true, false},
  };
  toolWritesOutputs();  // a clean batch, so the warning is the only alert
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modifiers);
    processes.invocations.clear();
    alerts.shown.clear();
    application.terminateCalls = 0;
    files = fakes::VirtualFileSystem();  // without the result of the case before
    files.addFile("/in/F/a.jpg");
    setRecipe(Strings{"-s", "format", "png"});
    keyboard.modifiers = c.modifiers;
    alerts.answers = c.answers;
    engine().applicationOpenFiles({"/in/F"});
    EXPECT_EQ(alerts.shown.size(), c.warned ? 1u : 0u);
    EXPECT_EQ(toolRuns().size(), c.runs ? 1u : 0u);
    // The droplet quits exactly once whether the user continues, refuses, or is never asked.
    EXPECT_EQ(application.terminateCalls, 1);
    // Refusing touches nothing: not even the dropped folder is listed.
    EXPECT_EQ(std::count(files.calls.begin(), files.calls.end(), "listTree /in/F"), c.runs ? 1 : 0);
  }
}

TEST_F(BatchTest, WindowThatCannotLoadDropsTheRequest) {
  files.addFile("/in/a.jpg");
  setRecipe(Strings{"-i"});
  // The window fails to load, so the engine records that failure and stops there.
  loader.loads = false;
  keyboard.modifiers = 0;
  engine().applicationOpenFiles({"/in/a.jpg"});
  // The journal holds nothing else: no run, alert, log line or terminate reached any of the
  // journalled fakes.
  EXPECT_EQ(journal.entries, Strings{"loadMainMenu failed"});
  EXPECT_EQ(application.terminateCalls, 0);
}

TEST_F(BatchTest, EmptyItemListShowsNothingToDoAndQuits) {
  files.addDirectory("/in/Empty");
  // The empty folder yields no items; the window is still set up with a count of zero and the
  // droplet still quits.
  engine().applicationOpenFiles({"/in/Empty"});
  EXPECT_EQ(loader.descriptionText.text, "0 left");
  EXPECT_EQ(loader.currentFile.text, "");
  EXPECT_EQ(loader.progressBar.maxValue, 0);
  EXPECT_TRUE(toolRuns().empty());
  EXPECT_EQ(application.terminateCalls, 1);
}

}  // namespace
}  // namespace lensbrook::testing
