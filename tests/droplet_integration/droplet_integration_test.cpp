// Runs the built droplet end to end, its image tool replaced by a recording stand-in.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/posix/bundle_location.h"
#include "tests/droplet_integration/droplet_fixture.h"

namespace lensbrook::testing {
namespace {

namespace fs = std::filesystem;

// Adding small offsets to this value (+i, +5) gives each file its own creation date, so a test can
// tell which source's date a result received.
constexpr FileTime kOldDate = 1'262'304'000'123'456'789;  // early 2010, with nanoseconds

// Builds the second argument of writeRecipe. An empty map gives an empty dictionary, which the
// conversion test uses without any filter or backup key.
PropertyList types(std::map<std::string, PropertyList> entries) {
  return PropertyList::dictionary(std::move(entries));
}

// `first` is taken by value, so the caller's call is left alone. For example, concat({"-s",
// "artist", "Ann"}, {p}) gives the four-argument call the tool records.
Call concat(Call first, const Call& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

using DropletTest = DropletFixture;

// Of eight files, only four reach the tool. .DS_Store and B/.hidden.jpg are hidden. notes.txt and
// B/noext fail the jpg filter. Scan.JPG passes, so the filter ignores case.
TEST_F(DropletTest, FolderIsWalkedInOrderPassingOverHiddenItemsAndOtherTypes) {
  std::string photos = temp / "Photos";
  fs::create_directories(photos + "/B");
  fs::create_directories(photos + "/.cache");
  for (const char* name : {"x.jpg", "Scan.JPG", "notes.txt", ".DS_Store", "B/y.jpg",
                           "B/.hidden.jpg", "B/noext", ".cache/z.jpg"}) {
    // Each file's content names the file, so reading it back shows which item was processed. The
    // tool appends "+processed" to it.
    makeFile(photos + "/" + name, std::string("data ") + name, kOldDate);
  }
  writeRecipe(Call{"-s", "artist", "Ann"},
              types({{"NSFileTypes", PropertyList::stringArray({"jpg"})}}));

  DropletRun run = drop({photos});

  // In name order as a file manager shows it, depth first; a hidden folder hides only itself.
  std::vector<Call> expected;
  // ".cache" sorts before "B", "Scan" and "x". z.jpg is processed although its folder is hidden.
  for (const char* name : {".cache/z.jpg", "B/y.jpg", "Scan.JPG", "x.jpg"}) {
    expected.push_back({"-s", "artist", "Ann", photos + "/" + name});
  }
  // This is the total the progress lines show, "[n/10]". It counts every item the walk met, not
  // only the four that were processed.
  const std::size_t items = 10;
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(calls(), expected);
  // x.jpg was processed in place and kept its date. notes.txt was never touched.
  EXPECT_EQ(files.readFile(photos + "/x.jpg"), "data x.jpg+processed");
  EXPECT_EQ(files.creationDate(photos + "/x.jpg"), kOldDate);
  EXPECT_EQ(files.readFile(photos + "/notes.txt"), "data notes.txt");
  // Every item, skipped or not, has its progress line.
  std::string count = "/" + std::to_string(items) + "]";
  // "[1/10]" and "[10/10]" must both appear, so even the last item, skipped or not, prints its
  // line.
  EXPECT_NE(run.err.find("[1" + count), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("[" + std::to_string(items) + count), std::string::npos) << run.err;
}

TEST_F(DropletTest, DroppedPathsReachTheToolAbsoluteAndOtherwiseUnchanged) {
  std::string here = temp / "here";
  fs::create_directories(here + "/F");
  // These names hold a space, a newline, a leading dash and a raw byte. Each must reach the tool
  // unchanged except for being made absolute.
  const std::vector<std::string> names = {"two words.jpg", "new\nline.jpg", "-rf.jpg", "bad\xff.jpg"};
  for (const std::string& name : names) makeFile(here + "/" + name, "x", kOldDate);
  makeFile(here + "/F/inside.jpg", "x", kOldDate);
  // No settings files at all: no filter, and the tool gets the item alone.
  DropletRun run = drop({names[0], names[1], "F//", names[2], here + "/" + names[3], "gone.jpg"},
                        "\n", here);

  // Calls follow the order the paths were dropped in, not name order. Relative names are resolved
  // against `here`. "F//" becomes its single file with one slash. The dash name arrives absolute,
  // so it cannot be read as an option.
  std::vector<Call> expected = {{here + "/" + names[0]}, {here + "/" + names[1]},
                                {here + "/F/inside.jpg"}, {here + "/" + names[2]},
                                {here + "/" + names[3]}, {here + "/gone.jpg"}};
  EXPECT_EQ(run.status, 1);  // gone.jpg failed
  EXPECT_EQ(calls(), expected);
  // The missing item fails in the tool, is logged, and has no date to keep.
  EXPECT_EQ(countLines(run.err, logLine("RUNNING_SIPS_FAILED", here + "/gone.jpg")), 1);
  // For an in-place item whose run failed, no date is set, so there is no second log line. A
  // conversion that fails does log one (see below).
  EXPECT_EQ(countLines(run.err, logLine("SETTING_ATTRIBUTES_FAILED", here + "/gone.jpg")), 0);
}

// Before each run, a probe call asks for the size. The "--resampleHeightWidthMax 800" pair is
// dropped only when both sides are strictly below 800. So 799x799 loses it, while 800x600 and
// 600x800 keep it.
TEST_F(DropletTest, SizeProbeDropsTheLimitOnlyForImagesSmallerOnBothSides) {
  struct Case {
    std::string name, size;
    bool keepsLimit;
  };
  const std::vector<Case> cases = {{"small.jpg", "640 480", false}, {"wide.jpg", "800 600", true},
                                   {"tall.jpg", "600 800", true},   {"big.jpg", "1024 768", true},
                                   {"edge.jpg", "799 799", false}};
  std::vector<std::string> dropped;
  for (const Case& c : cases) {
    // The content "H W" is what the tool's probe reports, height first.
    makeFile(temp / c.name, c.size, kOldDate);
    dropped.push_back(temp / c.name);
  }
  // When the limit is dropped, the pair goes as a whole and the other arguments keep their order.
  writeRecipe(Call{"-r", "90", "--resampleHeightWidthMax", "800", "-f", "vertical"}, std::nullopt);

  ASSERT_EQ(drop(dropped).status, 0);

  std::vector<Call> expected;
  for (const Case& c : cases) {
    // The probe names only the item and always comes just before that item's run.
    expected.push_back({"-g", "pixelHeight", "-g", "pixelWidth", temp / c.name});
    expected.push_back(c.keepsLimit
                           ? Call{"-r", "90", "--resampleHeightWidthMax", "800", "-f", "vertical",
                                  temp / c.name}
                           : Call{"-r", "90", "-f", "vertical", temp / c.name});
  }
  EXPECT_EQ(calls(), expected);
}

// A result takes the source's stem plus ".jpg". "v1.5/raw" becomes "v1.5/raw.jpg", because the dot
// in the folder name is not an extension. photo.jpg still gets "--out" pointing at itself.
TEST_F(DropletTest, ConvertedResultsGoBesideTheirSourceWithTheSourceDate) {
  fs::create_directory(temp / "v1.5");
  struct Case {
    std::string item, output;
  };
  const std::vector<Case> cases = {{"scan.tiff", "scan.jpg"},
                                   {"v1.5/raw", "v1.5/raw.jpg"},
                                   {"photo.jpg", "photo.jpg"}};
  std::vector<std::string> dropped;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each source gets a different date (kOldDate + i), so every result must carry its own
    // source's date, not one shared value.
    makeFile(temp / cases[i].item, cases[i].item, kOldDate + static_cast<FileTime>(i));
    dropped.push_back(temp / cases[i].item);
  }
  // With an empty types dictionary, the .tiff and the file with no extension both reach the tool.
  writeRecipe(Call{"-s", "format", "jpeg"}, types({}));

  ASSERT_EQ(drop(dropped).status, 0);

  std::vector<Call> expected;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    expected.push_back({"-s", "format", "jpeg", temp / c.item, "--out", temp / c.output});
    EXPECT_EQ(files.readFile(temp / c.output), c.item + "+processed") << c.item;
    EXPECT_EQ(files.creationDate(temp / c.output), kOldDate + static_cast<FileTime>(i)) << c.item;
    // When the result has a different name, the source must still hold its original content. When
    // the names match, the source was overwritten.
    if (c.item != c.output) {
      EXPECT_EQ(files.readFile(temp / c.item), c.item) << c.item;
    }
  }
  EXPECT_EQ(calls(), expected);
}

// The first batch converts to png, the second works in place on the same file. writeRecipe
// replaces the recipe between the two drops.
TEST_F(DropletTest, FailedRunsAreLoggedUnderTheResultPathAndTheBatchGoesOn) {
  makeFile(temp / "bad.tif", "fail", kOldDate);
  makeFile(temp / "good.tif", "fine", kOldDate);
  writeRecipe(Call{"-s", "format", "png"}, std::nullopt);
  DropletRun converting = drop({temp / "bad.tif", temp / "good.tif"});
  writeRecipe(Call{"-s", "artist", "Ann"}, std::nullopt);
  DropletRun inPlace = drop({temp / "bad.tif"});

  // A failed conversion is logged under the result path bad.png, not the source bad.tif.
  std::string ranPng = logLine("RUNNING_SIPS_FAILED", temp / "bad.png");
  std::string datedPng = logLine("SETTING_ATTRIBUTES_FAILED", temp / "bad.png");
  EXPECT_EQ(countLines(converting.err, ranPng), 1) << converting.err;
  // With no result file, setting its date also fails. That line comes after the run's line.
  EXPECT_EQ(countLines(converting.err, datedPng), 1) << converting.err;
  EXPECT_LT(converting.err.find(ranPng), converting.err.find(datedPng));
  EXPECT_EQ(files.readFile(temp / "good.png"), "fine+processed");
  // The item that succeeded is not named anywhere on standard error.
  EXPECT_EQ(converting.err.find(temp / "good.png"), std::string::npos);

  // In place, the failure is logged under the item's own path. No date is set, and the old date
  // stays.
  EXPECT_EQ(countLines(inPlace.err, logLine("RUNNING_SIPS_FAILED", temp / "bad.tif")), 1);
  EXPECT_EQ(inPlace.err.find(logLine("SETTING_ATTRIBUTES_FAILED", temp / "bad.tif")),
            std::string::npos);
  EXPECT_EQ(files.creationDate(temp / "bad.tif"), kOldDate);
}

// In a terminal the report is a few lines on standard error, and the whole list a log file in the
// state folder that the lines name. A batch that went as asked says nothing and writes no log.
TEST_F(DropletTest, ReportInATerminalNamesEachFailureAndKeepsTheWholeList) {
  // good.jpg is dropped in both batches, which is why it ends with "+processed" twice.
  makeFile(temp / "bad one.jpg", "fail", kOldDate);
  makeFile(temp / "good.jpg", "fine", kOldDate);
  makeFile(temp / "bad two.jpg", "fail", kOldDate);
  writeRecipe(Call{"-s", "artist", "Ann"}, std::nullopt);

  DropletRun clean = drop({temp / "good.jpg"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.err.find(texts.text("REPORT_TITLE")), std::string::npos) << clean.err;
  // A clean batch does not even create the state folder.
  EXPECT_FALSE(fs::exists(stateHome));

  DropletRun failing = drop({temp / "bad one.jpg", temp / "good.jpg", temp / "bad two.jpg"});
  EXPECT_EQ(failing.status, 1);
  const std::string logs = stateHome + "/lensBrook";
  ASSERT_TRUE(fs::is_directory(logs));
  std::vector<std::string> kept = namesIn(logs);
  ASSERT_EQ(kept.size(), 1u);
  // The log file's name starts with the droplet's name.
  EXPECT_TRUE(kept[0].starts_with("My Droplet ") && kept[0].ends_with(".log")) << kept[0];
  const std::string logFile = logs + "/" + kept[0];
  // In the terminal summary, items appear by bare file name with the tool's reason. It ends with
  // the log file's path.
  const std::string summary =
      texts.format("REPORT_TOOL_FAILED_X_TEXT", {std::uint64_t{2}}) + "\n\n" +
      texts.format("REPORT_TOOL_FAILED_ITEM_TEXT", {std::string("bad one.jpg"), std::string("cannot process")}) + "\n" +
      texts.format("REPORT_TOOL_FAILED_ITEM_TEXT", {std::string("bad two.jpg"), std::string("cannot process")}) + "\n\n" +
      texts.format("REPORT_LOG_FILE_TEXT", {logFile}) + "\n";
  EXPECT_NE(failing.err.find(texts.text("REPORT_TITLE") + "\n" + summary), std::string::npos) << failing.err;
  // The log lines are as before, one per failure, after the tool's own line.
  EXPECT_EQ(countLines(failing.err, logLine("RUNNING_SIPS_FAILED", temp / "bad two.jpg")), 1);
  // The tool's own error line is passed through to standard error.
  EXPECT_EQ(countLines(failing.err, "Error: " + temp / "bad two.jpg" + ": cannot process"), 1);
  // The log file has no title and no log-file line, and it names items by their full paths.
  EXPECT_EQ(files.readFile(logFile),
            texts.format("REPORT_TOOL_FAILED_X_TEXT", {std::uint64_t{2}}) + "\n\n" +
                texts.format("REPORT_TOOL_FAILED_ITEM_TEXT", {temp / "bad one.jpg", std::string("cannot process")}) + "\n" +
                texts.format("REPORT_TOOL_FAILED_ITEM_TEXT", {temp / "bad two.jpg", std::string("cannot process")}) + "\n");
  EXPECT_EQ(files.readFile(temp / "good.jpg"), "fine+processed+processed");
}

// Ctrl+C while an item runs lets that item finish whole and touches no later one; a second
// batch in the same folder is not stopped by the first one's interrupt.
TEST_F(DropletTest, CtrlCInATerminalStopsBetweenItems) {
  // untouched is 4 minus interrupted. For {2, 2}, IMG_3 holds "interrupt": IMG_1, IMG_2 and IMG_3
  // are processed, while IMG_10 and IMG_20 are left, and the report says 2.
  const struct {
    std::size_t interrupted;  // the item under way when Ctrl+C comes
    std::uint64_t untouched;
  } cases[] = {{0, 4}, {2, 2}, {4, 0}};
  writeRecipe(Call{"-s", "artist", "Ann"}, std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interrupted);
    // Each case has its own folder, so an earlier case's files and interrupt cannot leak into this
    // batch.
    const std::string photos = temp / ("Photos " + std::to_string(c.interrupted));
    fs::create_directories(photos);
    std::vector<std::string> names = {"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg", "IMG_10.jpg", "IMG_20.jpg"};
    // Creating the files in reverse means creation order cannot explain the processing order that
    // is checked.
    for (std::size_t i = names.size(); i-- > 0;) {  // made last to first: the batch goes by name
      makeFile(photos + "/" + names[i], i == c.interrupted ? "interrupt" : "photo", kOldDate);
    }

    DropletRun run = drop({photos});

    // A batch stopped by Ctrl+C still exits with 0.
    EXPECT_EQ(run.status, 0);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string original = i == c.interrupted ? "interrupt" : "photo";
      // Items up to and including the interrupted one are processed. This shows IMG_10 comes after
      // IMG_3, in numeric name order.
      EXPECT_EQ(files.readFile(photos + "/" + names[i]), i <= c.interrupted ? original + "+processed" : original)
          << names[i];
    }
    // Exactly the five items remain, so no extra file was left in the folder.
    EXPECT_EQ(namesIn(photos), (std::vector<std::string>{"IMG_1.jpg", "IMG_10.jpg", "IMG_2.jpg", "IMG_20.jpg", "IMG_3.jpg"}));
    const std::string untouched = texts.format("REPORT_UNTOUCHED_X_TEXT", {c.untouched});
    // The untouched count is shown only when something was left. In the {4, 0} case it is absent.
    EXPECT_EQ(run.err.find(untouched) != std::string::npos, c.untouched > 0) << run.err;
    // Said at once, not only when the item under way is done.
    EXPECT_EQ(countLines(run.err, "Stopping after this item; Ctrl+C again quits now."), 1) << run.err;
  }
}

// A second run in place keeps the first backup as it was. A result that would land on an existing
// file goes under a new name instead, so no backup is needed.
TEST_F(DropletTest, BackupKeepsTheFirstOriginalOfEveryOverwrittenFile) {
  makeFile(temp / "x.jpg", "orig", kOldDate);
  makeFile(temp / "a.tif", "tiff", kOldDate);
  makeFile(temp / "a.jpg", "old jpeg", kOldDate + 5);
  makeFile(temp / "b.tif", "tiff", kOldDate);
  // Setting NSBackupImage to "1" turns backups on.
  PropertyList backup = types({{"NSBackupImage", PropertyList::string("1")}});

  writeRecipe(Call{"-s", "artist", "Ann"}, backup);
  ASSERT_EQ(drop({temp / "x.jpg"}).status, 0);
  ASSERT_EQ(drop({temp / "x.jpg"}).status, 0);
  EXPECT_EQ(files.readFile(temp / "x.jpg_original"), "orig");
  EXPECT_EQ(files.creationDate(temp / "x.jpg_original"), kOldDate);
  EXPECT_EQ(files.readFile(temp / "x.jpg"), "orig+processed+processed");

  writeRecipe(Call{"-s", "format", "jpeg"}, backup);
  ASSERT_EQ(drop({temp / "a.tif", temp / "b.tif"}).status, 0);
  // Another file under the result's name is never written over, so it needs no backup.
  EXPECT_EQ(files.readFile(temp / "a.jpg"), "old jpeg");
  EXPECT_EQ(files.creationDate(temp / "a.jpg"), kOldDate + 5);
  // a.jpg was already there, so the result was written to "a (2).jpg".
  EXPECT_EQ(files.readFile(temp / "a (2).jpg"), "tiff+processed");
  EXPECT_FALSE(files.exists(temp / "a.jpg_original"));
  EXPECT_FALSE(files.exists(temp / "b.jpg_original"));  // nothing was there to lose

  // Without NSBackupImage, no backup is made.
  writeRecipe(Call{"-s", "artist", "Ann"}, types({}));
  ASSERT_EQ(drop({temp / "b.tif"}).status, 0);
  EXPECT_FALSE(files.exists(temp / "b.tif_original"));
}

TEST_F(DropletTest, ItemWhoseBackupCannotBeMadeIsLeftAlone) {
  // 250 + ".jpg" makes a 254-character name, within the usual 255-byte limit. With "_original"
  // appended it is 263 characters.
  std::string longName = temp / (std::string(250, 'n') + ".jpg");  // no room for "_original"
  makeFile(longName, "orig", kOldDate);
  makeFile(temp / "next.jpg", "next", kOldDate);
  writeRecipe(Call{"-s", "artist", "Ann"}, types({{"NSBackupImage", PropertyList::string("1")}}));

  DropletRun run = drop({longName, temp / "next.jpg"});

  EXPECT_EQ(countLines(run.err, logLine("CREATING_BACKUP_FAILED", longName)), 1) << run.err;
  EXPECT_EQ(files.readFile(longName), "orig");
  // The item whose backup failed never reaches the tool. The next item is processed as usual.
  EXPECT_EQ(calls(), std::vector<Call>{concat({"-s", "artist", "Ann"}, {temp / "next.jpg"})});
}

TEST_F(DropletTest, WarningNotAnsweredWithContinueTouchesNothing) {
  makeFile(temp / "a.tif", "tiff", kOldDate);
  writeRecipe(Call{"-s", "format", "jpeg"}, std::nullopt);
  // An empty answer (end of input), "2", "quit" and a free reply are all taken as not continuing.
  for (const char* answer : {"", "2\n", "quit\n", "yes please\n"}) {
    DropletRun run = drop({temp / "a.tif"}, answer);
    EXPECT_EQ(run.status, 0) << answer;
    EXPECT_NE(run.err.find(texts.text("MODIFICATION_WARNING_TITLE")), std::string::npos) << answer;
    EXPECT_TRUE(calls().empty()) << answer;
    // Only the droplet, the item and the fixture's three text files remain, so nothing was
    // written.
    EXPECT_EQ(namesIn(temp.path()),
              (std::vector<std::string>{"My Droplet.app", "a.tif", "err.txt", "input.txt",
                                        "out.txt"}))
        << answer;
    EXPECT_EQ(files.creationDate(temp / "a.tif"), kOldDate) << answer;
  }
}

TEST_F(DropletTest, MissingOrUnusableToolGivesOneLinePerItemAndTheBatchEnds) {
  const std::vector<std::string> items = {temp / "1.jpg", temp / "2.jpg", temp / "3.jpg"};
  for (const std::string& item : items) makeFile(item, "x", kOldDate);
  // breakage[0] tells the three cases apart: 'm', 'n', 'a'.
  for (const char* breakage : {"missing", "not executable", "a folder"}) {
    ::unlink(tool.c_str());
    // The script is written without being made executable.
    if (breakage[0] == 'n') writeText(tool, "#!/bin/true\n");
    if (breakage[0] == 'a') fs::create_directory(tool);

    DropletRun run = drop(items);

    // Each item gets exactly one run failure. No item is changed and no date is set.
    EXPECT_EQ(run.status, 1) << breakage;
    for (const std::string& item : items) {
      EXPECT_EQ(countLines(run.err, logLine("RUNNING_SIPS_FAILED", item)), 1) << breakage;
      EXPECT_EQ(run.err.find(logLine("SETTING_ATTRIBUTES_FAILED", item)), std::string::npos);
      EXPECT_EQ(files.readFile(item), "x") << breakage;
      EXPECT_EQ(files.creationDate(item), kOldDate) << breakage;
    }
    fs::remove_all(tool);
  }
}

TEST_F(DropletTest, OpenedWithoutItemsItExplainsItselfAndCanShowTheSite) {
  std::string info = droplet + "/Contents/Info.plist";
  // The droplet's Info.plist carries the built version and a site address that the info answer
  // prints.
  EXPECT_EQ(readInfoString(files, info, "CFBundleVersion"), LENSBROOK_VERSION);
  std::optional<std::string> site = readInfoString(files, info, "LensBrookSiteURL");
  ASSERT_TRUE(site.has_value());
  EXPECT_TRUE(site->starts_with("https://")) << *site;

  // With no items, the answer "\n" quits silently. "2" prints the site with "/lensbrook/" appended
  // to standard output.
  DropletRun quit = drop({}, "\n");
  DropletRun moreInfo = drop({}, "2\n");

  EXPECT_NE(quit.err.find(texts.text("DROPLET_INFO_TITLE")), std::string::npos) << quit.err;
  EXPECT_EQ(quit.out, "");
  EXPECT_EQ(moreInfo.out, *site + "/lensbrook/\n");
  EXPECT_EQ(quit.status + moreInfo.status, 0);
  // Neither run calls the tool.
  EXPECT_TRUE(calls().empty());
}

// A display number no X server on this machine has claimed: no socket and no lock file.
std::string unusedXDisplay() {
  // The search counts up until a number has neither a socket nor a lock file. It has no upper
  // bound.
  for (int number = 473;; ++number) {
    std::string n = std::to_string(number);
    if (!fs::exists("/tmp/.X11-unix/X" + n) && !fs::exists("/tmp/.X" + n + "-lock")) return ":" + n;
  }
}

TEST_F(DropletTest, DisplayThatNoLongerAnswersLeavesTheBatchToTheTerminal) {
  const std::string deadX = "DISPLAY=" + unusedXDisplay();
  const std::string deadWayland = "WAYLAND_DISPLAY=gone-0";
  const std::string runtime = "XDG_RUNTIME_DIR=" + temp.path();
  // There are three environments: a dead X display, a Wayland name with no socket in the runtime
  // folder, and both together.
  const std::vector<std::string> environments[] = {
      {deadX}, {deadWayland, runtime}, {deadX, deadWayland, runtime}};
  writeRecipe(Call{"-s", "format", "jpeg"}, std::nullopt);
  for (const auto& variables : environments) {
    // The first variable, with " ..." appended when there are more, labels failure messages.
    const std::string row = variables[0] + (variables.size() > 1 ? " ..." : "");
    // Each round recreates a.tif, then removes a.jpg and the record file, so calls() counts only
    // that round.
    makeFile(temp / "a.tif", "tiff", kOldDate);
    environment = variables;

    // With no answer given, the batch still runs in the terminal: the warning appears on standard
    // error and a.jpg is produced.
    DropletRun run = drop({temp / "a.tif"});

    EXPECT_EQ(run.status, 0) << row << "\n" << run.err;
    EXPECT_NE(run.err.find(texts.text("MODIFICATION_WARNING_TITLE")), std::string::npos) << row;
    EXPECT_EQ(files.readFile(temp / "a.jpg"), "tiff+processed") << row;
    EXPECT_EQ(calls().size(), 1u) << row;
    fs::remove(temp / "a.jpg");
    fs::remove(recordPath);
  }
}

TEST_F(DropletTest, AppDirLauncherHandsTheDroppedPathsToTheEngine) {
  makeFile(temp / "a b.jpg", "x", kOldDate);
  launcher = droplet + "/AppRun";
  // Both paths are relative. "-x.jpg" does not exist, which causes the status of 1, yet it reaches
  // the tool absolute.
  DropletRun run = drop({"a b.jpg", "-x.jpg"});
  EXPECT_EQ(run.status, 1) << run.err;  // -x.jpg is not there
  EXPECT_EQ(calls(), (std::vector<Call>{{temp / "a b.jpg"}, {temp / "-x.jpg"}}));
}

}  // namespace
}  // namespace lensbrook::testing
