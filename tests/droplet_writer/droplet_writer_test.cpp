/*
 * Tests what DropletWriter does when the save sheet ends. A confirmed name becomes a copy of the
 * template bundle with the recipe and type plists written into Contents/Resources. The bundle is
 * dated by the clock, gets a launcher, and is registered for its extensions. A failure gives fixed
 * log lines and one alert, and a cancelled sheet touches nothing. Every service is a fake: an
 * in-memory file system, recorders for the log, alerts and registration, and a clock fixed at one
 * time. Each test builds a new Fixture, which holds a template tree and a Desktop folder.
 */
#include "lensBrook/droplet_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/fake_services.h"
#include "tests/fakes/virtual_file_system.h"

namespace lensbrook {
namespace {

using fakes::RecordingLog;
using fakes::VirtualFileSystem;

// Keeps every alert it is asked to show and drops the DidEnd callback, so no completion runs.
class RecordingSheets : public AlertSheets {
 public:
  std::vector<Alert> shown;
  void beginAlertSheet(const Alert& alert, DidEnd) override { shown.push_back(alert); }
};

// Records "launcher PATH" and "register PATH ext1 ext2 ...".
class RecordingRegistration : public DesktopRegistration {
 public:
  std::vector<std::string> registered;
  bool placeLauncher(const std::string& bundlePath) override {
    registered.push_back("launcher " + bundlePath);
    return true;
  }
  bool registerDroplet(const std::string& bundlePath, const std::vector<std::string>& extensions) override {
    std::string call = "register " + bundlePath;
    for (const std::string& extension : extensions) call += " " + extension;
    registered.push_back(call);
    return true;
  }
};

// Returns the same time on every call, so the droplet's date can be compared exactly.
class FixedWallClock : public WallClock {
 public:
  FileTime now() override { return kSavedAt; }
  static constexpr FileTime kSavedAt = 1765000000LL * 1000000000LL;
};

// The template path has a space, so path handling inside the copy is exercised.
const std::string kTemplate = "/opt/lensBrook.app/Contents/Resources/lens Brooklet.app";
// These texts must match the writer's log lines exactly, wording included.
const std::string kNoAttributes = "Error: There are no attributes to save.";
const std::string kAttributesFailed =
    "Error: The attributes array failed to write to dropletAttributes.plist.";
const std::string kTypesFailed = "Error: The file types dictionary field to write to dropletTypes.plist.";

const std::vector<std::string> kRecipe = {"--resampleHeightWidthMax", "800", "-s", "format", "jpeg"};
// The NSFileTypes array gives the extensions that registration expects, tif and tiff.
const std::map<std::string, PropertyList> kTypes = {
    {"NSFileTypes", PropertyList::stringArray({"tif", "tiff"})}};

// The writer is declared last because it takes references to the members above it, which must be
// constructed first.
struct Fixture {
  VirtualFileSystem files;
  RecordingLog log;
  RecordingSheets sheets;
  RecordingRegistration registration;
  FixedWallClock clock;
  // Only the message has a translation, with %@ replaced by the path; there is no title entry, and
  // the failure test expects the key itself as the title.
  StringTable texts{PropertyList::dictionary({{"SAVE_FAILED_TEXT", PropertyList::string("No droplet at %@.")}})};
  DropletWriter writer{{files, log, sheets, registration, clock}, kTemplate, texts};

  Fixture() {
    // The last argument is the file's date, which snapshot records, so a copy must keep the
    // template's dates.
    files.addFile(kTemplate + "/AppRun", "#!/bin/sh", 11);
    files.addFile(kTemplate + "/Contents/MacOS/lensBrooklet", "engine", 12);
    files.addFile(kTemplate + "/Contents/MacOS/sips", "tool", 13);
    files.addLink(kTemplate + "/Contents/MacOS/lensBrooklet.link", "lensBrooklet");
    files.addFile(kTemplate + "/Contents/Resources/en.lproj/lensBrookletEngine.strings", "texts", 14);
    files.addDirectory("/home/u/Desktop");
  }

  // Every path below `root` with its contents (or "<dir>"), to compare whole trees.
  std::vector<std::string> snapshot(const std::string& root) {
    std::vector<std::string> out;
    for (const std::string& relative : files.listTree(root)) {
      const std::string path = root + "/" + relative;
      // Each entry reads "relative=contents@date", with "<dir>" as the contents of a folder.
      out.push_back(relative + "=" + (files.hasFile(path) ? files.contents(path) : "<dir>") + "@" +
                    std::to_string(files.dateOf(path)));
    }
    return out;
  }
};

// Returns nullopt when the plist was never written, so a missing file fails the comparison instead
// of stopping the test.
std::optional<PropertyList> parsed(VirtualFileSystem& files, const std::string& path) {
  if (!files.hasFile(path)) return std::nullopt;
  return parsePropertyList(files.contents(path));
}

TEST(DropletWriter, ConfirmedNameBecomesACopyOfTheTemplateHoldingTheRecipe) {
  Fixture f;
  const std::vector<std::string> templateBefore = f.snapshot(kTemplate);
  const std::string droplet = "/home/u/Desktop/Holiday.app";

  EXPECT_EQ(f.writer.didEndSaveSheetReturnCodeContextInfo(kSavePanelOK, droplet, &kRecipe, &kTypes),
            SaveOutcome::Saved);

  EXPECT_EQ(parsed(f.files, droplet + "/Contents/Resources/dropletAttributes.plist"),
            PropertyList::stringArray(kRecipe));
  EXPECT_EQ(parsed(f.files, droplet + "/Contents/Resources/dropletTypes.plist"),
            PropertyList::dictionary(kTypes));
  std::vector<std::string> copied = f.snapshot(droplet);
  // The template holds no plists, so they are removed before the rest of the copy is compared with
  // the template tree, dates included.
  std::erase_if(copied, [](const std::string& entry) { return entry.find(".plist=") != std::string::npos; });
  EXPECT_EQ(copied, templateBefore);
  EXPECT_EQ(f.snapshot(kTemplate), templateBefore);
  EXPECT_TRUE(f.log.lines.empty());
  EXPECT_TRUE(f.sheets.shown.empty());
  // The bundle folder itself takes the clock's time, not the template's date.
  EXPECT_EQ(f.files.dateOf(droplet), FixedWallClock::kSavedAt);
  // The launcher is placed before the types are registered.
  EXPECT_EQ(f.registration.registered,
            (std::vector<std::string>{"launcher " + droplet, "register " + droplet + " tif tiff"}));
}

// The desktop learns what the droplet accepts; without a type list, that is every image.
TEST(DropletWriter, RegistersTheTypesTheDropletAccepts) {
  const std::string images = " jpg jpeg jpe png tif tiff gif jp2 j2k bmp psd pict pct webp heic heif avif jxl";
  struct Row {
    std::map<std::string, PropertyList> types;
    std::string extensions;
  };
  // A single string under NSFileTypes counts as one extension, and other keys are ignored. With no
  // NSFileTypes, the full image list is registered.
  const Row rows[] = {
      {{{"NSFileTypes", PropertyList::stringArray({"jpg", "jpeg"})}}, " jpg jpeg"},
      {{{"NSFileTypes", PropertyList::string("png")}, {"NSBackupImage", PropertyList::string("1")}}, " png"},
      {{}, images},
      {{{"NSBackupImage", PropertyList::string("1")}}, images},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.extensions);
    Fixture f;
    const std::string droplet = "/home/u/Desktop/Web.app";
    ASSERT_EQ(f.writer.didEndSaveSheetReturnCodeContextInfo(kSavePanelOK, droplet, &kRecipe, &row.types),
              SaveOutcome::Saved);
    EXPECT_EQ(f.registration.registered.back(), "register " + droplet + row.extensions);
  }
}

TEST(DropletWriter, EmptyRecipeIsWrittenAsEmptyContainers) {
  Fixture f;
  const std::vector<std::string> none;
  const std::map<std::string, PropertyList> noTypes;
  const std::string droplet = "/home/u/Desktop/Untitled Droplet.app";
  EXPECT_EQ(f.writer.didEndSaveSheetReturnCodeContextInfo(kSavePanelOK, droplet, &none, &noTypes),
            SaveOutcome::Saved);
  // An empty recipe still writes both files, as an empty array and an empty dictionary.
  EXPECT_EQ(parsed(f.files, droplet + "/Contents/Resources/dropletAttributes.plist"),
            PropertyList::array({}));
  EXPECT_EQ(parsed(f.files, droplet + "/Contents/Resources/dropletTypes.plist"),
            PropertyList::dictionary({}));
}

TEST(DropletWriter, SavingOntoADropletReplacesOnlyItsSettings) {
  Fixture f;
  const std::string droplet = "/home/u/Desktop/Old.app";
  // The engine, the old plists and an extra file are already there. Only the two plists may
  // change, and no template file such as AppRun is added.
  f.files.addFile(droplet + "/Contents/MacOS/lensBrooklet", "older engine", 5);
  f.files.addFile(droplet + "/Contents/Resources/dropletAttributes.plist", "old", 6);
  f.files.addFile(droplet + "/Contents/Resources/dropletTypes.plist", "old", 7);
  f.files.addFile(droplet + "/Contents/Resources/notes.txt", "kept", 8);

  EXPECT_EQ(f.writer.didEndSaveSheetReturnCodeContextInfo(kSavePanelOK, droplet, &kRecipe, &kTypes),
            SaveOutcome::Saved);
  EXPECT_EQ(f.files.contents(droplet + "/Contents/MacOS/lensBrooklet"), "older engine");
  EXPECT_EQ(f.files.contents(droplet + "/Contents/Resources/notes.txt"), "kept");
  EXPECT_FALSE(f.files.exists(droplet + "/AppRun"));
  EXPECT_EQ(parsed(f.files, droplet + "/Contents/Resources/dropletAttributes.plist"),
            PropertyList::stringArray(kRecipe));
  EXPECT_TRUE(f.log.lines.empty());
  EXPECT_TRUE(f.sheets.shown.empty());
  EXPECT_EQ(f.files.dateOf(droplet), FixedWallClock::kSavedAt);
  EXPECT_EQ(f.registration.registered,
            (std::vector<std::string>{"launcher " + droplet, "register " + droplet + " tif tiff"}));
}

// Every save that leaves no runnable droplet holding the recipe: the fixed log lines in order,
// the failure alert naming the path, no registration, and the template untouched.
TEST(DropletWriter, SavesThatMakeNoWorkingDropletAreLoggedAndShown) {
  const std::string target = "/home/u/Desktop/Target.app";
  struct Row {
    const char* name;
    void (*prepare)(Fixture&, const std::string&);
    bool missingList;
    std::vector<std::string> expectedLog;
  };
  // A plain file, a folder without Contents/Resources, a read-only folder or a missing template
  // each fail both plist writes. A bundle with Resources but no engine logs nothing, yet still
  // fails. A null recipe logs that there is nothing to save before the failed write.
  const Row rows[] = {
      {"plain file", [](Fixture& f, const std::string& t) { f.files.addFile(t, "plain", 3); }, false,
       {kAttributesFailed, kTypesFailed}},
      {"folder without Contents/Resources",
       [](Fixture& f, const std::string& t) { f.files.addFile(t + "/Contents/other", "x", 3); }, false,
       {kAttributesFailed, kTypesFailed}},
      {"folder that cannot be written",
       [](Fixture& f, const std::string& t) { f.files.readOnly.insert(t); }, false,
       {kAttributesFailed, kTypesFailed}},
      {"template missing",
       [](Fixture& f, const std::string&) { f.files = VirtualFileSystem(); f.files.addDirectory("/home/u/Desktop"); },
       false, {kAttributesFailed, kTypesFailed}},
      {"bundle without the engine",
       [](Fixture& f, const std::string& t) { f.files.addDirectory(t + "/Contents/Resources"); }, false, {}},
      {"argument list never created", [](Fixture&, const std::string&) {}, true,
       {kNoAttributes, kAttributesFailed}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture f;
    row.prepare(f, target);
    const std::vector<std::string> templateBefore = f.snapshot(kTemplate);

    EXPECT_EQ(f.writer.didEndSaveSheetReturnCodeContextInfo(kSavePanelOK, target,
                                                            row.missingList ? nullptr : &kRecipe, &kTypes),
              SaveOutcome::Failed);
    EXPECT_EQ(f.log.lines, row.expectedLog);
    ASSERT_EQ(f.sheets.shown.size(), 1u);
    EXPECT_EQ(f.sheets.shown[0].title, "SAVE_FAILED_TITLE");
    EXPECT_EQ(f.sheets.shown[0].message, "No droplet at " + target + ".");
    EXPECT_EQ(f.sheets.shown[0].defaultButton, "OK");
    EXPECT_TRUE(f.registration.registered.empty());
    EXPECT_EQ(f.snapshot(kTemplate), templateBefore);
  }
}

TEST(DropletWriter, CancelledSheetTouchesNothing) {
  // Any code other than kSavePanelOK, including -1 and 2, counts as a cancel; an empty files.calls
  // means the file system was never touched.
  for (int returnCode : {kSavePanelCancel, -1, 2}) {
    SCOPED_TRACE(returnCode);
    Fixture f;
    EXPECT_EQ(f.writer.didEndSaveSheetReturnCodeContextInfo(returnCode, "/home/u/Desktop/X.app", &kRecipe, &kTypes),
              SaveOutcome::Cancelled);
    EXPECT_TRUE(f.files.calls.empty());
    EXPECT_TRUE(f.log.lines.empty());
    EXPECT_TRUE(f.sheets.shown.empty());
    EXPECT_TRUE(f.registration.registered.empty());
  }
}

}  // namespace
}  // namespace lensbrook
