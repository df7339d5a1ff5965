/*
 * Tests how the engine runs the image tool on one item: the size probe that decides whether the
 * --resampleHeightWidthMax limit is passed, the logging and date keeping after a run, and the
 * backup made before an item is written over. Each test sets a recipe through the fixture. The
 * fake process runner answers probes by their last argument and acts as the tool through its
 * whileRunning hook. The test then checks the recorded runs, the fake file system and the log
 * lines. Table-driven tests clear what they check at the top of each iteration, so one case's runs
 * or log lines never count toward the next.
 */
#include "tests/lensBrooklet/engine_fixture.h"

namespace lensbrook::testing {
namespace {

using fakes::RecordingProcessRunner;

class RunnerTest : public EngineTest {};

// Probe output is given as height, then width, so the 640x480 case prints height 480 and width
// 640. The limit of 800 is dropped only when both sides are below it: 799x799 drops it, while
// 800x600 and 600x800 keep it because one side reaches 800. Output the engine cannot read keeps
// the limit, and so does a huge value that clamps. In the junk case both values read as less than
// 800, so the limit is dropped.
TEST_F(RunnerTest, ProbeDropsTheLimitOnlyForImagesSmallerOnBothSides) {
  // The recipe ends with -i, so the item path is appended after it. withLimit is the recipe plus
  // the item, and withoutLimit leaves out only the flag and its value.
  const Strings recipe{"-s", "format", "jpeg", "--resampleHeightWidthMax", "800", "-i"};
  const Strings withLimit{"-s", "format", "jpeg", "--resampleHeightWidthMax", "800", "-i", "/in/a.tif"};
  const Strings withoutLimit{"-s", "format", "jpeg", "-i", "/in/a.tif"};
  const struct {
    const char* name;
    std::string probe;
    Strings expected;
  } cases[] = {
      {"640x480", RecordingProcessRunner::probeOutput("/in/a.tif", 480, 640), withoutLimit},
      {"800x600", RecordingProcessRunner::probeOutput("/in/a.tif", 600, 800), withLimit},
      {"600x800", RecordingProcessRunner::probeOutput("/in/a.tif", 800, 600), withLimit},
      {"1024x768", RecordingProcessRunner::probeOutput("/in/a.tif", 768, 1024), withLimit},
      {"799x799", RecordingProcessRunner::probeOutput("/in/a.tif", 799, 799), withoutLimit},
      {"no line ends", "/in/a.tif\n  pixelWidth: 10  pixelHeight: 20", withLimit},
      {"no width line", "/in/a.tif\n  pixelHeight: 20\n", withLimit},
      {"nothing printed", "", withLimit},
      // Values count only after the tool's echo of the item's path.
      {"no echo", "  pixelHeight: 480\n  pixelWidth: 640\n", withLimit},
      {"value not ASCII", "/in/a.tif\n  pixelHeight: \xEF\xBC\x99\n  pixelWidth: 1000\n", withLimit},
      {"digits after junk read as 0", "/in/a.tif\n  pixelHeight: x99999\n  pixelWidth: -5\n", withoutLimit},
      {"huge values clamp", "/in/a.tif\n  pixelHeight: 99999999999999\n  pixelWidth: 1\n", withLimit},
  };
  // Set once, because every case uses the same recipe and only the probe's answer changes.
  setRecipe(recipe);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so that probedItems and toolRuns see only this case's calls.
    processes.invocations.clear();
    // The fake answers a call by its last argument, which for the probe is the item path.
    processes.outputByLastArgument["/in/a.tif"] = c.probe;
    engine().loadDropletAttributes();
    // No output path, so the tool writes over the item in place.
    engine().runSipsOnFileSaveTo("/in/a.tif", std::nullopt);
    // Exactly one probe per run, and it is of the item itself.
    EXPECT_EQ(probedItems(), Strings{"/in/a.tif"});
    EXPECT_EQ(toolRuns(), std::vector<Strings>{c.expected});
    EXPECT_EQ(engine().dropletAttributes, recipe);  // the recipe itself never changes
  }
}

// small.jpg (640x480) runs with only its path, and large.jpg (800x600) keeps the flag and its
// value. Because large.jpg runs second, it also shows that dropping the limit for small.jpg did
// not change the stored recipe.
TEST_F(RunnerTest, LimitIsDroppedForOneRunOnlyAndNeedsItsValue) {
  files.addFile("/in/small.jpg");
  files.addFile("/in/large.jpg");
  processes.outputByLastArgument["/in/small.jpg"] = RecordingProcessRunner::probeOutput("/in/small.jpg", 480, 640);
  processes.outputByLastArgument["/in/large.jpg"] = RecordingProcessRunner::probeOutput("/in/large.jpg", 600, 800);
  setRecipe(Strings{"--resampleHeightWidthMax", "800"});
  engine().applicationOpenFiles({"/in/small.jpg", "/in/large.jpg"});
  EXPECT_EQ(toolRuns(), (std::vector<Strings>{{"/in/small.jpg"}, {"--resampleHeightWidthMax", "800", "/in/large.jpg"}}));

  // Without a limit value there is nothing to compare: no probe, the recipe goes as written.
  processes.invocations.clear();
  // The flag is the last token, so it has no value to compare sizes against.
  setRecipe(Strings{"-i", "--resampleHeightWidthMax"});
  engine().applicationOpenFiles({"/in/small.jpg"});
  EXPECT_TRUE(probedItems().empty());
  EXPECT_EQ(toolRuns(), (std::vector<Strings>{{"-i", "--resampleHeightWidthMax", "/in/small.jpg"}}));
}

// resultDate is the creation date the result ends up with. The item starts at 500 and the tool
// stamps 999, so 500 on a result means the engine copied the item's date onto it. When no result
// file appears, a nonzero or -1 status logs the run failure and then the date failure; status 0
// with no file logs only the date failure.
TEST_F(RunnerTest, FailuresAreLoggedWithTheResultPathAndDatesKept) {
  const struct {
    const char* name;
    std::optional<std::string> output;
    int status;
    bool toolWrites;
    bool itemExists;
    Strings logged;
    lensbrook::FileTime resultDate;  // -1: no result file
  } cases[] = {
      {"written over", std::nullopt, 0, true, true, {}, 500},
      {"failed over itself", std::nullopt, 1, false, true, {"run failed: /in/a.tif"}, 500},
      {"new file", "/in/a.jpg", 0, true, true, {}, 500},
      {"failed new file", "/in/a.jpg", 1, false, true, {"run failed: /in/a.jpg", "date failed: /in/a.jpg"}, -1},
      {"tool missing", "/in/a.jpg", -1, false, true, {"run failed: /in/a.jpg", "date failed: /in/a.jpg"}, -1},
      {"status 0 but no file", "/in/a.jpg", 0, false, true, {"date failed: /in/a.jpg"}, -1},
      // A missing item has no date to keep, so only the run's failure is told.
      {"missing item", std::nullopt, 1, false, false, {"run failed: /in/a.tif"}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh file system per case, so a result left by the previous case cannot pass for this
    // one's.
    files = fakes::VirtualFileSystem();
    log.lines.clear();
    if (c.itemExists) files.addFile("/in/a.tif", "original", 500);
    processes.exitStatus = c.status;
    // Acts as the tool: it writes the result and gives it the tool's own date, which the engine
    // must then replace with the item's.
    processes.whileRunning = [&](const fakes::Invocation& run) {
      if (!c.toolWrites) return;
      // With no output path the target is taken from the first argument, which here is the item.
      const std::string& target = c.output ? *c.output : run.arguments.front();
      files.writeFileAtomically(target, "result");
      files.setCreationDate(target, 999);  // what the tool leaves behind
    };
    engine().runSipsOnFileSaveTo("/in/a.tif", c.output);
    // The path handed to the tool is last: the output path when one is given, otherwise the item.
    EXPECT_EQ(toolRuns().back().back(), c.output.value_or("/in/a.tif"));
    EXPECT_EQ(log.lines, c.logged);
    // dateOf gives -1 for an absent file, which the cases use to mean no result.
    EXPECT_EQ(files.dateOf(c.output.value_or("/in/a.tif")), c.resultDate);
    // Writing to a separate output must leave the item's content as it was.
    if (c.output && c.itemExists) {
      EXPECT_EQ(files.contents("/in/a.tif"), "original");
    }
  }
}

// A backup is made only when NSBackupImage is the text "1"; "0" or a value that is not a text
// means none. It is named after the result plus _original. It is made only when the tool is about
// to write over an existing file, and an older backup is kept rather than replaced. If the backup
// cannot be written, the tool does not run and the failure is logged.
TEST_F(RunnerTest, BackupIsMadeBeforeTheItemIsWrittenOverAndOnlyThen) {
  const struct {
    const char* name;
    PropertyList backupValue;
    std::optional<std::string> output;
    bool resultExists;
    std::optional<std::string> olderBackup;
    bool backupFails;
    std::optional<std::string> backup;  // expected content of RESULT_original afterwards
    std::optional<std::string> writtenTo;  // where the tool writes; nullopt: it does not run
    Strings logged;
  } cases[] = {
      {"written over", PropertyList::string("1"), std::nullopt, true, std::nullopt, false, "old", "/in/a.jpg", {}},
      {"new file", PropertyList::string("1"), "/in/a.jpg", false, std::nullopt, false, std::nullopt, "/in/a.jpg", {}},
      // Another file under the result's name is never written over, so it needs no backup.
      {"existing result", PropertyList::string("1"), "/in/a.jpg", true, std::nullopt, false, std::nullopt,
       "/in/a (2).jpg", {}},
      {"older backup kept", PropertyList::string("1"), std::nullopt, true, "oldest", false, "oldest", "/in/a.jpg", {}},
      {"backup fails", PropertyList::string("1"), std::nullopt, true, std::nullopt, true, std::nullopt, std::nullopt,
       {"backup failed: /in/a.jpg"}},
      {"not asked", PropertyList::string("0"), std::nullopt, true, std::nullopt, false, std::nullopt, "/in/a.jpg", {}},
      {"not a text", PropertyList{}, std::nullopt, true, std::nullopt, false, std::nullopt, "/in/a.jpg", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files = fakes::VirtualFileSystem();
    processes.invocations.clear();
    log.lines.clear();
    setRecipe(Strings{"-f", "vertical"}, PropertyList::dictionary({{"NSBackupImage", c.backupValue}}));
    // With an output path the item is a.tif and the result a.jpg, two files. Without one, item and
    // result are the same a.jpg.
    const std::string item = c.output ? "/in/a.tif" : "/in/a.jpg";
    const std::string result = c.output.value_or(item);
    files.addFile(item, "source", 300);
    // An existing result holds "old" with date 400, so a fresh backup must show both.
    if (c.resultExists) files.addFile(result, "old", 400);
    if (c.olderBackup) files.addFile(result + "_original", *c.olderBackup, 100);
    // readOnly makes the fake refuse to create the backup path.
    if (c.backupFails) files.readOnly.insert(result + "_original");
    // The tool's target is its last argument: the item, or the path after "--out".
    processes.whileRunning = [&](const fakes::Invocation& run) { files.writeFileAtomically(run.arguments.back(), "new"); };
    engine().loadDropletAttributes();
    engine().runSipsOnFileSaveTo(item, c.output);

    // The backup exists exactly when the case expects content for it.
    EXPECT_EQ(files.hasFile(result + "_original"), c.backup.has_value());
    if (c.backup) {
      EXPECT_EQ(files.contents(result + "_original"), *c.backup);
      // A kept older backup keeps its own date of 100. A new one carries the result's 400, so
      // making the copy must preserve the date.
      EXPECT_EQ(files.dateOf(result + "_original"), c.olderBackup ? 100 : 400);
    }
    // A failed backup stops the run, so no tool run is recorded.
    EXPECT_EQ(toolRuns().size(), c.writtenTo ? 1u : 0u);
    if (c.writtenTo) {
      EXPECT_EQ(files.contents(*c.writtenTo), "new");
    }
    if (c.resultExists) {
      // An existing result changes only when the tool targeted it. In the existing-result case the
      // tool wrote to "a (2).jpg" instead.
      EXPECT_EQ(files.contents(result), c.writtenTo == result ? "new" : "old");
    }
    EXPECT_EQ(log.lines, c.logged);
  }
}

}  // namespace
}  // namespace lensbrook::testing
