#include "lensBrooklet/batch_report.h"

#include "tests/lensBrooklet/engine_fixture.h"

namespace lensbrook::testing {
namespace {

using Outcome = BatchReport::Outcome;

// Counts come in a fixed order whatever order things happened in; entries in the batch's order.
TEST(BatchReportTest, CountsThenTheFirstEntriesByNameAndTheFullListByPath) {
  BatchReport report;
  EXPECT_TRUE(report.empty());
  report.add(Outcome::SavedUnderAnotherName, "/p/scan.tiff", "/p/scan (2).jpg");
  report.add(Outcome::ToolFailed, "/p/a.jpg", "no such rotation: ninety");
  report.add(Outcome::ToolFailed, "/p/b.jpg", "damaged");
  report.add(Outcome::LeftUntouched, "/p/c.jpg");
  EXPECT_FALSE(report.empty());
  const StringTable texts = engineTexts();

  const struct {
    std::size_t shown;
    std::string summary;
  } cases[] = {
      {2, "failed: 2\nrenamed: 1\nuntouched: 1\n\nscan.tiff saved as scan (2).jpg\na.jpg failed: no such rotation: ninety\n2 more\n"},
      {4, "failed: 2\nrenamed: 1\nuntouched: 1\n\nscan.tiff saved as scan (2).jpg\na.jpg failed: no such rotation: ninety\n"
          "b.jpg failed: damaged\nc.jpg untouched\n"},
      {0, "failed: 2\nrenamed: 1\nuntouched: 1\n\n4 more\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(report.summary(texts, c.shown), c.summary) << c.shown;
  EXPECT_EQ(report.fullList(texts),
            "failed: 2\nrenamed: 1\nuntouched: 1\n\n/p/scan.tiff saved as /p/scan (2).jpg\n"
            "/p/a.jpg failed: no such rotation: ninety\n/p/b.jpg failed: damaged\n/p/c.jpg untouched\n");
}

TEST(BatchReportTest, ReasonIsTheToolsFirstErrorLine) {
  const struct {
    std::string errors;
    std::string reason;
  } cases[] = {
      {"Error: /p/a.jpg: cannot read the image\n", "cannot read the image"},
      {"Error: -r: not an angle: ninety\n", "-r: not an angle: ninety"},  // names no file
      {"warning: slow\nError: /p/a.jpg: first\nError: /p/a.jpg: second\n", "first"},
      {"Error: /p/other.jpg: its own\n", "/p/other.jpg: its own"},
      {"Error: no line end", "no line end"},
      {"Segmentation fault\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(toolErrorReason(c.errors, "/p/a.jpg"), c.reason) << c.errors;
}

class ReportTest : public EngineTest {
 protected:
  // A folder of five photos to process in place, and a hidden file between them.
  Strings makePhotos() {
    const Strings names = {"a.jpg", "b.jpg", ".hidden", "c.jpg", "d.jpg", "e.jpg"};
    for (const auto& name : names) files.addFile("/in/F/" + name, "photo", 100);
    setRecipe(Strings{"-r", "90"});
    return names;
  }
  // A new droplet on new files, for the next case of a table.
  void startOver() {
    files = fakes::VirtualFileSystem();
    processes.invocations.clear();
    alerts.shown.clear();
    log.lines.clear();
    batchLogs = fakes::RecordingBatchLogs();
    resetEngine();
  }
};

TEST_F(ReportTest, SuccessIsQuiet) {
  makePhotos();
  engine().applicationOpenFiles({"/in/F"});
  EXPECT_EQ(toolRuns().size(), 5u);
  EXPECT_TRUE(alerts.shown.empty());
  EXPECT_TRUE(batchLogs.calls.empty());
  EXPECT_EQ(application.terminateCalls, 1);
}

// A recipe the tool refuses: every item fails with the tool's own reason, and the user hears of
// it before the droplet quits, while the log keeps its one line per failure.
TEST_F(ReportTest, FailuresEndInOneAlertAndTheWholeListInALogFile) {
  const struct {
    const char* name;
    bool logFails;
  } cases[] = {{"log written", false}, {"log cannot be written", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    makePhotos();
    batchLogs.fails = c.logFails;
    setRecipe(Strings{"-r", "ninety"});
    processes.exitStatus = 1;
    processes.errorsOf = [](const fakes::Invocation& run) {
      if (run.arguments.back() == "/in/F/d.jpg") return std::string();  // a crash says nothing
      return "Error: " + run.arguments.back() + ": not an angle: ninety\n";
    };
    journal.entries.clear();
    engine().applicationOpenFiles({"/in/F"});

    ASSERT_EQ(alerts.shown.size(), 1u);
    const Alert& report = alerts.shown[0];
    EXPECT_EQ(report.title, "REPORT_TITLE");
    EXPECT_EQ(report.style, AlertStyle::Critical);
    EXPECT_TRUE(report.informsOnly);
    std::string expected =
        "failed: 5\n\na.jpg failed: not an angle: ninety\nb.jpg failed: not an angle: ninety\n"
        "c.jpg failed: not an angle: ninety\nd.jpg failed: status 1\ne.jpg failed: not an angle: ninety\n";
    if (!c.logFails) expected += "\nlog: /state/lensBrook/batch 1.log";
    EXPECT_EQ(report.message, expected);
    if (!c.logFails) {
      ASSERT_EQ(batchLogs.texts.size(), 1u);
      EXPECT_NE(batchLogs.texts[0].find("/in/F/e.jpg failed: not an angle: ninety\n"), std::string::npos);
    }
    // The log lines stay as they were, one per failure, and nothing of the tool's own.
    Strings logged;
    for (const char* name : {"a", "b", "c", "d", "e"}) logged.push_back(std::string("run failed: /in/F/") + name + ".jpg");
    if (c.logFails) logged.push_back("WRITING_REPORT_FAILED");
    EXPECT_EQ(log.lines, logged);
    ASSERT_GE(journal.entries.size(), 2u);
    EXPECT_EQ(journal.entries.back(), "terminate");
    EXPECT_EQ(journal.entries[journal.entries.size() - 2], "alert REPORT_TITLE -> 1");
  }
}

// Entries come in the batch's order, which is the fake's listing order: the link last.
TEST_F(ReportTest, EveryKindOfTroubleIsCounted) {
  const struct {
    const char* name;
    Strings recipe;
    bool backup;
    std::string message;
  } cases[] = {
      {"converting", {"-s", "format", "png"}, false,
       "failed: 1\ndates: 1\nrenamed: 1\npassed over: 1\n\nfails.tif failed: status 2\n"
       "taken.tif saved as taken (2).png\nundated.png undated\noutside.tif passed over: REPORT_LINK_OUTSIDE_TEXT\n\n"
       "log: /state/lensBrook/batch 1.log"},
      {"in place", {"-r", "90"}, true,
       "failed: 1\npassed over: 2\n\nfails.tif failed: status 2\nnobackup.tif passed over: REPORT_NO_BACKUP_TEXT\n"
       "outside.tif passed over: REPORT_LINK_OUTSIDE_TEXT\n\nlog: /state/lensBrook/batch 1.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    for (const char* name : {"fails.tif", "nobackup.tif", "taken.tif", "undated.tif"}) files.addFile(std::string("/in/F/") + name, "photo", 100);
    files.addFile("/in/F/taken.png", "the user's own", 100);
    files.addFile("/elsewhere/x.tif", "not dropped", 100);
    files.addLink("/in/F/outside.tif", "/elsewhere/x.tif");
    files.readOnly.insert("/in/F/nobackup.tif_original");
    setRecipe(c.recipe, PropertyList::dictionary({{"NSBackupImage", PropertyList::string(c.backup ? "1" : "0")}}));
    processes.statusOf = [](const fakes::Invocation& run) {
      return std::count(run.arguments.begin(), run.arguments.end(), "/in/F/fails.tif") ? 2 : 0;
    };
    // The tool writes every result but that of undated.tif, whose date then cannot be set.
    processes.whileRunning = [this](const fakes::Invocation& run) {
      const auto out = std::find(run.arguments.begin(), run.arguments.end(), "--out");
      if (out != run.arguments.end() && !std::prev(out)->ends_with("undated.tif")) files.writeFileAtomically(*std::next(out), "new");
    };
    engine().applicationOpenFiles({"/in/F"});

    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, c.message);
    EXPECT_EQ(alerts.shown[0].style, AlertStyle::Critical);
  }
}

// Stop is taken between items: the item under way finishes, no later one is touched, and the
// report says how many were left. Stopping during the last item leaves nothing undone.
TEST_F(ReportTest, StopLeavesEveryLaterItemUntouched) {
  const struct {
    std::string stopDuring;
    std::size_t runs;
    std::string message;
  } cases[] = {
      {"/in/F/a.jpg", 1,
       "untouched: 4\n\nb.jpg untouched\nc.jpg untouched\nd.jpg untouched\ne.jpg untouched\n\n"
       "log: /state/lensBrook/batch 1.log"},
      {"/in/F/c.jpg", 3, "untouched: 2\n\nd.jpg untouched\ne.jpg untouched\n\nlog: /state/lensBrook/batch 1.log"},
      {"/in/F/e.jpg", 5, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stopDuring);
    startOver();
    makePhotos();
    loader.progressWindow.stopPressed = false;
    processes.whileRunning = [&](const fakes::Invocation& run) {
      if (run.arguments.back() == c.stopDuring) loader.progressWindow.stopPressed = true;
    };
    engine().applicationOpenFiles({"/in/F"});

    const std::vector<Strings> runs = toolRuns();
    ASSERT_EQ(runs.size(), c.runs);
    EXPECT_EQ(runs.back().back(), c.stopDuring);
    if (c.message.empty()) {
      EXPECT_TRUE(alerts.shown.empty());
    } else {
      ASSERT_EQ(alerts.shown.size(), 1u);
      EXPECT_EQ(alerts.shown[0].message, c.message);
      EXPECT_EQ(alerts.shown[0].style, AlertStyle::Informational);
    }
    EXPECT_TRUE(application.isTerminating());
  }
}

}  // namespace
}  // namespace lensbrook::testing
