/*
 * Tests the POSIX desktop registration of droplets inside a fresh directory under /tmp, which each
 * test creates and then deletes. The fixture points every place and tool in DesktopPlaces into
 * that directory. It pairs the real POSIX file system with a log that records its lines and a
 * process runner that records each call and answers from canned text keyed by the call's last
 * argument. The pure helpers that build entries, map extensions to MIME types, merge default
 * applications and read the XDG variables are checked with tables of rows. registerDroplet and
 * placeLauncher are checked by the files they leave and the commands they run. The last test uses
 * the real gio launcher and is skipped where it is not installed.
 */
#include "platform/posix/desktop_registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/desktop_entry.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_process_runner.h"
#include "tests/fakes/fake_services.h"
#include "tests/fakes/recording_process_runner.h"

namespace lensbrook {
namespace {

namespace fs = std::filesystem;

// Reads the file in binary mode, so expected text is compared byte for byte, line breaks included.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns the first whole line that starts with the prefix, without its line break, or an empty
// string when there is none; tests that expect a key to be absent compare with "".
std::string lineStartingWith(const std::string& text, const std::string& prefix) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(prefix)) return line;
  return {};
}

// The entry dropletDesktopEntry makes when the program is the bundle's AppRun and the other two
// fields are empty and false; launcher files are compared with this exact text.
std::string launcherEntry(const std::string& bundle) {
  return dropletDesktopEntry({bundle, bundle + "/AppRun", {}, false});
}

// A small shared MIME database: what the desktop would know of these names.
const char* kGlobs2 =
    "# comment\n"
    "50:image/jpeg:*.jpg\n50:image/jpeg:*.jpeg\n50:image/tiff:*.tif\n50:image/tiff:*.tiff\n"
    "50:image/png:*.png\n50:image/x-pict:*.pct\n50:image/x-pict:*.pict\n50:image/x-raw:*.RAW:cs\n"
    "50:text/plain:README\n";

class DesktopRegistrationTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place and creates the folder; if it fails, the ASSERT ends
  // SetUp before root is used.
  void SetUp() override {
    char pattern[] = "/tmp/lensbrook-registration-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    fs::create_directories(root / "share/mime");
    std::ofstream(root / "share/mime/globs2") << kGlobs2;
    std::ofstream(root / "gio") << "";  // exists, so it is asked; the runner answers
    // Exists as an empty file, like gio, so the cache refresh is a call the recording runner sees.
    std::ofstream(root / "update-desktop-database") << "";
    places.applicationsDir = root / "data/applications";
    places.dropletLinksDir = root / "data/lensBrook/droplets";
    places.mimeappsList = root / "config/mimeapps.list";
    places.dataDirs = {root / "data", root / "share"};
    places.gio = root / "gio";
    places.updateDesktopDatabase = root / "update-desktop-database";
    // Nothing is created at this path, so no metadata service is present and placeLauncher runs no
    // trust-marking commands; one test points it at the gio file instead.
    places.gioMetadataService = root / "no metadata service";
    places.sha256sum = root / "sha256sum";
  }
  void TearDown() override { fs::remove_all(root); }

  // Reads the entry registerDroplet wrote for the bundle, under the file name entryName gives.
  std::string entryOf(const fs::path& bundle) {
    return slurp(places.applicationsDir + "/" + PosixDesktopRegistration::entryName(bundle));
  }
  // Makes a bundle with a Contents folder and an AppRun script that only the owner may read, write
  // and run. Calling it again for the same name rewrites the script and keeps the folders.
  fs::path bundle(const std::string& name) {
    fs::create_directories(root / name / "Contents");
    std::ofstream(root / name / "AppRun") << "#!/bin/sh\n";
    fs::permissions(root / name / "AppRun", fs::perms::owner_all);
    return root / name;
  }

  fs::path root;
  DesktopPlaces places;
  PosixFileSystem files;
  fakes::RecordingLog log;
  // Records every invocation and replies with outputByLastArgument[last argument]; the tests read
  // the recorded calls back in order.
  fakes::RecordingProcessRunner processes;
};

// Names that must survive the desktop entry's escapes and its Exec quoting, and read back whole.
TEST_F(DesktopRegistrationTest, EntryQuotesEveryCharacterOfThePath) {
  struct Row {
    std::string bundle, name, exec;
  };
  // A plain path stays bare. A space makes Exec quote the path. A quote, dollar sign or backtick
  // gets a backslash that the entry's own escaping then doubles, so " reads \\". A backslash
  // becomes four. A percent sign is doubled and the program runs through /usr/bin/env. A line
  // break is written as \n, and non-ASCII text passes unchanged.
  const std::vector<Row> rows = {
      {"/home/u/Desktop/Holiday.app", "Name=Holiday", "Exec=/home/u/Desktop/Holiday.app/AppRun %F"},
      {"/home/u/My Photos/Web.app", "Name=Web", R"(Exec="/home/u/My Photos/Web.app/AppRun" %F)"},
      {R"(/d/Say "hi" $HOME `x`.app)", R"(Name=Say "hi" $HOME `x`)",
       R"(Exec="/d/Say \\"hi\\" \\$HOME \\`x\\`.app/AppRun" %F)"},
      {R"(/d/back\slash.app)", R"(Name=back\\slash)", R"(Exec="/d/back\\\\slash.app/AppRun" %F)"},
      {"/d/line\nbreak.app", R"(Name=line\nbreak)", R"(Exec="/d/line\nbreak.app/AppRun" %F)"},
      {"/d/50% off.app", "Name=50% off", R"(Exec=/usr/bin/env "/d/50%% off.app/AppRun" %F)"},
      {"/d/Ünïcødé 写真.app", "Name=Ünïcødé 写真", R"(Exec="/d/Ünïcødé 写真.app/AppRun" %F)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bundle);
    const std::string entry = launcherEntry(row.bundle);
    EXPECT_EQ(lineStartingWith(entry, "Name="), row.name);
    EXPECT_EQ(lineStartingWith(entry, "Exec="), row.exec);
    // The icon is always the SVG inside the bundle, and dropletOfEntry must give back the exact
    // bundle path from the escaped text.
    EXPECT_EQ(desktopFileValue(entry, "Desktop Entry", "Icon"), row.bundle + "/lensBrooklet.svg");
    EXPECT_EQ(dropletOfEntry(entry), row.bundle);
    // A launcher entry names no types and no TryExec; both appear only in entries made by
    // registerDroplet.
    EXPECT_EQ(lineStartingWith(entry, "MimeType="), "");
    EXPECT_EQ(lineStartingWith(entry, "TryExec="), "");
  }
}

TEST_F(DesktopRegistrationTest, ExtensionsBecomeTheTypesOfTheSharedMimeDatabase) {
  struct Row {
    std::vector<std::string> extensions;
    std::vector<std::string> types;
  };
  // Each row expects every matching type once, so tif and tiff give a single image/tiff. A plain
  // glob matches JPG as well as jpg, but *.RAW carries :cs and matches only RAW. README is a
  // whole-name glob, not an extension, and an unknown or empty extension adds nothing.
  const Row rows[] = {
      {{"tif", "tiff"}, {"image/tiff"}},
      {{"JPG", "png", "jpeg"}, {"image/jpeg", "image/png"}},
      {{"pict"}, {"image/x-pict"}},
      {{"raw"}, {}},  // the glob asks for its case
      {{"RAW"}, {"image/x-raw"}},
      {{"xyz", "README", ""}, {}},
      {{}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.extensions));
    EXPECT_EQ(mimeTypesForExtensions({"", kGlobs2}, row.extensions), row.types);
  }
}

TEST_F(DesktopRegistrationTest, DefaultsAreAddedWithoutChangingAnyChoiceMade) {
  const std::map<std::string, std::string> pins = {{"image/jpeg", "feh.desktop"},
                                                    {"inode/directory", "pcmanfm.desktop"}};
  struct Row {
    std::string before, after;
  };
  // Pins are added only for types that have no line in [Default Applications]. Existing lines are
  // kept as written, even with spaces around = and no final ;. The section is appended after a
  // blank line when it is missing. New lines go right after the section header, so inode/directory
  // lands above the existing image/jpeg line. When every type is already chosen, the text comes
  // back unchanged.
  const Row rows[] = {
      {"", "[Default Applications]\nimage/jpeg=feh.desktop;\ninode/directory=pcmanfm.desktop;\n"},
      {"[Added Associations]\nimage/png=gimp.desktop;",
       "[Added Associations]\nimage/png=gimp.desktop;\n\n[Default Applications]\nimage/jpeg=feh.desktop;\n"
       "inode/directory=pcmanfm.desktop;\n"},
      {"[Default Applications]\nimage/jpeg = eog.desktop\n[Added Associations]\nimage/png=gimp.desktop;\n",
       "[Default Applications]\ninode/directory=pcmanfm.desktop;\nimage/jpeg = eog.desktop\n"
       "[Added Associations]\nimage/png=gimp.desktop;\n"},
      {"[Default Applications]\nimage/jpeg=eog.desktop;\ninode/directory=nautilus.desktop;\n",
       "[Default Applications]\nimage/jpeg=eog.desktop;\ninode/directory=nautilus.desktop;\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.before);
    EXPECT_EQ(withDefaultApplications(row.before, pins), row.after);
  }
}

TEST_F(DesktopRegistrationTest, EntryOpensWhatTheDropletAcceptsAndKeepsTodaysDefaults) {
  // The folder name has a space, which the Exec check below relies on.
  const fs::path droplet = bundle("My Photos/Tilt 33.app");
  fs::create_directories(root / "config");
  // PNG already has a default, so it must be kept and must not be queried.
  std::ofstream(places.mimeappsList) << "[Default Applications]\nimage/png=eog.desktop;\n";
  // gio names a lensbrooklet- entry as the JPEG default and feh as the next registered
  // application; the expected mimeapps.list pins feh, so that entry is passed over.
  processes.outputByLastArgument["image/jpeg"] =
      "Default application for “image/jpeg”: lensbrooklet-0123456789abcdef.desktop\n"
      "Registered applications:\n\tlensbrooklet-0123456789abcdef.desktop\n\tfeh.desktop\n";
  // The answer is worded in German, yet pcmanfm must still be read from it and pinned.
  processes.outputByLastArgument["inode/directory"] =
      "Standardanwendung für »inode/directory«: pcmanfm.desktop\nRegistered applications:\n\tpcmanfm.desktop\n";
  // With no default for TIFF, no line is written for it.
  processes.outputByLastArgument["image/tiff"] = "No default applications for “image/tiff”\n";
  PosixDesktopRegistration registration(files, log, processes, places);

  // Only three extensions are given, but inode/directory is also expected in MimeType and among
  // the pins.
  ASSERT_TRUE(registration.registerDroplet(droplet, {"jpg", "png", "tif"}));

  const std::string entry = entryOf(droplet);
  EXPECT_EQ(lineStartingWith(entry, "MimeType="), "MimeType=image/jpeg;image/png;image/tiff;inode/directory;");
  // The bundle path has spaces, yet Exec holds a bare word. The program named by TryExec is
  // another path, and canonical resolves it to the bundle's AppRun.
  const std::string program = *desktopFileValue(entry, "Desktop Entry", "TryExec");
  EXPECT_EQ(lineStartingWith(entry, "Exec="), "Exec=" + program + " %F");  // a plain word: no quotes needed
  EXPECT_EQ(fs::canonical(program), fs::canonical(droplet / "AppRun"));
  EXPECT_EQ(desktopFileValue(entry, "Desktop Entry", "Name"), "Tilt 33");
  // The new pins come first in the section, and the existing PNG line follows them unchanged.
  EXPECT_EQ(slurp(places.mimeappsList),
            "[Default Applications]\nimage/jpeg=feh.desktop;\ninode/directory=pcmanfm.desktop;\n"
            "image/png=eog.desktop;\n");
  // The types already chosen are not asked about; the cache is refreshed once the entry is there.
  std::vector<std::string> calls;
  for (const auto& run : processes.invocations) calls.push_back(run.arguments.back());
  // The last call ends with applicationsDir: it is the database refresh, which comes after the
  // three type queries.
  EXPECT_EQ(calls, (std::vector<std::string>{"image/jpeg", "image/tiff", "inode/directory", places.applicationsDir}));
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(DesktopRegistrationTest, OneEntryPerDropletAndNoneForDropletsThatAreGone) {
  PosixDesktopRegistration registration(files, log, processes, places);
  const fs::path one = bundle("One.app"), two = bundle("Two.app");
  ASSERT_TRUE(registration.registerDroplet(one, {"jpg"}));
  // Registering the same bundle again replaces its entry, so only PNG and the directory type
  // remain.
  ASSERT_TRUE(registration.registerDroplet(one, {"png"}));
  ASSERT_TRUE(registration.registerDroplet(two, {"jpg"}));
  EXPECT_EQ(lineStartingWith(entryOf(one), "MimeType="), "MimeType=image/png;inode/directory;");
  EXPECT_EQ(std::distance(fs::directory_iterator(places.applicationsDir), fs::directory_iterator()), 2);

  // Once One.app is gone, the next registration must remove its entry and its link, leaving
  // exactly the two live droplets.
  fs::remove_all(one);
  const fs::path three = bundle("Three.app");
  ASSERT_TRUE(registration.registerDroplet(three, {"jpg"}));
  std::vector<std::string> entries, links;
  for (const auto& item : fs::directory_iterator(places.applicationsDir)) entries.push_back(item.path().filename());
  for (const auto& item : fs::directory_iterator(places.dropletLinksDir)) links.push_back(item.path().filename());
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> expected = {PosixDesktopRegistration::entryName(two),
                                       PosixDesktopRegistration::entryName(three)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(links.size(), 2u);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(DesktopRegistrationTest, RegistrationFailureIsOneLogLineAndNoEntry) {
  // A plain file where the data folder should be makes creating applicationsDir fail. The second
  // pass has no applicationsDir at all.
  std::ofstream(root / "data") << "a file where the folder should be";
  const fs::path droplet = bundle("One.app");
  for (const bool noPlace : {false, true}) {
    SCOPED_TRACE(noPlace);
    log.lines.clear();
    DesktopPlaces at = places;
    if (noPlace) at.applicationsDir.clear();
    PosixDesktopRegistration registration(files, log, processes, at);
    EXPECT_FALSE(registration.registerDroplet(droplet, {"jpg"}));
    // Each failure must give exactly one log line, and the blocking file must keep its contents.
    EXPECT_EQ(log.lines.size(), 1u);
  }
  EXPECT_EQ(slurp(root / "data"), "a file where the folder should be");
}

TEST_F(DesktopRegistrationTest, LauncherBesideTheBundleWhichIsHidden) {
  fs::create_directories(root / "Desk");
  // The missing final line break must be added before the bundle's name is appended.
  std::ofstream(root / "Desk/.hidden") << "notes.txt";  // the user's, without a final line break
  std::ofstream(root / "Desk/Mine.desktop") << "[Desktop Entry]\nName=the user's own\n";
  PosixDesktopRegistration registration(files, log, processes, places);
  // Tilt 33 is placed twice: the second call rewrites its own launcher and must not add a second
  // .hidden line.
  for (const std::string name : {"Tilt 33", "Tilt 33", "Web \"50%\""}) {
    SCOPED_TRACE(name);
    const fs::path droplet = bundle("Desk/" + name + ".app");
    ASSERT_TRUE(registration.placeLauncher(droplet));
    // One launcher is written beside the bundle under the droplet's name, and one inside the
    // bundle; both must hold the same entry text.
    for (const fs::path& launcher : {root / "Desk" / (name + ".desktop"), droplet / "lensBrooklet.desktop"}) {
      EXPECT_EQ(slurp(launcher), launcherEntry(droplet));
      struct stat st;
      ASSERT_EQ(::stat(launcher.c_str(), &st), 0);
      EXPECT_NE(st.st_mode & S_IXUSR, 0u);  // file managers run only executable launchers
    }
  }
  // The folder name is appended as a single line, so the user's note comes first and the two
  // bundles follow without duplicates.
  EXPECT_EQ(slurp(root / "Desk/.hidden"), "notes.txt\nTilt 33.app\nWeb \"50%\".app\n");
  EXPECT_TRUE(log.lines.empty());

  EXPECT_TRUE(processes.invocations.empty());  // no store for trust marks here

  // A file of the launcher's name that is not ours is never written over.
  EXPECT_FALSE(registration.placeLauncher(bundle("Desk/Mine.app")));
  EXPECT_EQ(slurp(root / "Desk/Mine.desktop"), "[Desktop Entry]\nName=the user's own\n");
  EXPECT_EQ(log.lines.size(), 1u);
}

// A droplet name as long as a name may be still gets its launcher, under a file name cut at a
// character's start; the entry inside names the whole droplet and the bundle is hidden.
TEST_F(DesktopRegistrationTest, ALongestNameStillGetsItsLauncher) {
  std::string title;
  for (int i = 0; i < 124; ++i) title += "\u00e9";  // 248 bytes: with ".desktop", over the 255 of a name
  const fs::path droplet = bundle(title + ".app");
  PosixDesktopRegistration registration(files, log, processes, places);
  ASSERT_TRUE(registration.placeLauncher(droplet));
  // Room for the name is 255 minus 8 for ".desktop", which is 247 bytes. Each é is two bytes, so
  // byte 247 would split a character and the cut falls back to 246, which is 123 characters.
  EXPECT_EQ(slurp(root / (title.substr(0, 246) + ".desktop")), launcherEntry(droplet));
  // The bundle sits directly in root, so root's .hidden is the one that gets its name.
  EXPECT_EQ(slurp(root / ".hidden"), title + ".app\n");
  EXPECT_TRUE(log.lines.empty());
}

// Where GIO keeps metadata, the launcher is marked trusted as GNOME and Xfce look for it.
TEST_F(DesktopRegistrationTest, LauncherIsMarkedTrustedWhereGioKeepsMarks) {
  // Any existing path counts as present, so the gio file serves as the metadata service here.
  places.gioMetadataService = places.gio;  // present
  const std::string sum(64, 'a');
  const std::string launcher = root / "Tilt.desktop";
  // sha256sum's usual output: 64 hex digits, two spaces and the path. The runner returns it for
  // the launcher path.
  processes.outputByLastArgument[launcher] = sum + "  " + launcher + "\n";
  PosixDesktopRegistration registration(files, log, processes, places);
  ASSERT_TRUE(registration.placeLauncher(bundle("Tilt.app")));
  std::vector<std::string> calls;
  for (const auto& run : processes.invocations) {
    std::string call = run.executable;
    for (const std::string& argument : run.arguments) call += " " + argument;
    calls.push_back(call);
  }
  // The checksum is taken first, because its digest is the value stored as the Xfce mark after the
  // trusted mark is set.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       places.sha256sum + " " + launcher,
                       places.gio + " set -t string " + launcher + " metadata::trusted true",
                       places.gio + " set -t string " + launcher + " metadata::xfce-exe-checksum " + sum}));
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(DesktopRegistrationTest, PlacesFollowTheXdgVariables) {
  struct Row {
    const char *dataHome, *configHome, *home, *dataDirs;
    std::string applications, mimeapps;
    std::vector<std::string> mimeRoots;
  };
  // Absolute variables are used as given, and relative entries in XDG_DATA_DIRS are dropped. A
  // relative XDG_DATA_HOME falls back to HOME/.local/share, and an unset config home falls back to
  // HOME/.config. With no HOME, both user places are empty. An empty XDG_DATA_DIRS gives
  // /usr/local/share then /usr/share, and the data home, when known, always comes first.
  const Row rows[] = {
      {"/x/data", "/x/config", "/h", "/a:relative:/b", "/x/data/applications", "/x/config/mimeapps.list",
       {"/x/data", "/a", "/b"}},
      {"relative/data", nullptr, "/h", nullptr, "/h/.local/share/applications", "/h/.config/mimeapps.list",
       {"/h/.local/share", "/usr/local/share", "/usr/share"}},
      {nullptr, nullptr, nullptr, "", "", "", {"/usr/local/share", "/usr/share"}},
  };
  const auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
  // The variables belong to the whole process, so HOME is saved here and restored after the loop,
  // and the three XDG variables are unset.
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.applications);
    set("XDG_DATA_HOME", row.dataHome);
    set("XDG_CONFIG_HOME", row.configHome);
    set("HOME", row.home);
    set("XDG_DATA_DIRS", row.dataDirs);
    const DesktopPlaces found = userDesktopPlaces();
    EXPECT_EQ(found.applicationsDir, row.applications);
    EXPECT_EQ(found.mimeappsList, row.mimeapps);
    EXPECT_EQ(found.dataDirs, row.mimeRoots);
  }
  setenv("HOME", savedHome.c_str(), 1);
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"}) unsetenv(name);
}

// GLib's own launcher reads the entries and starts the droplet with the files, each one argument.
TEST_F(DesktopRegistrationTest, GioLaunchStartsTheDropletWithTheFiles) {
  if (!fs::exists("/usr/bin/gio")) GTEST_SKIP() << "gio is not installed";
  places.gio.clear();
  places.updateDesktopDatabase.clear();
  PosixProcessRunner realProcesses;
  PosixDesktopRegistration registration(files, log, realProcesses, places);
  for (const std::string name : {"Holiday", R"(Say "hi" $HOME `x` back\slash)", "50% off", "Ünï 写真"}) {
    SCOPED_TRACE(name);
    const fs::path droplet = bundle(name + ".app");
    const fs::path received = root / "received";
    fs::remove(received);
    // The script writes each argument on its own line to a .part file, then renames it, so the
    // received file appears only once it is complete.
    std::ofstream(droplet / "AppRun") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                      << received.string() << ".part' && mv '" << received.string() << ".part' '"
                                      << received.string() << "'\n";
    ASSERT_TRUE(registration.registerDroplet(droplet, {"jpg"}));
    ASSERT_TRUE(registration.placeLauncher(droplet));
    for (const std::string& entry : {places.applicationsDir + "/" + PosixDesktopRegistration::entryName(droplet),
                                    (root / (name + ".desktop")).string()}) {
      fs::remove(received);
      // One file has a space and one has %d; each must arrive as a single argument and unexpanded.
      ASSERT_EQ(realProcesses.run("/usr/bin/gio", {"launch", entry, "/p/a b.jpg", "/p/c%d.tif"}).status, 0);
      // gio launch can return before the droplet finishes, so this waits up to 400 × 25 ms, about
      // ten seconds, for the file.
      for (int i = 0; i < 400 && !fs::exists(received); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
      EXPECT_EQ(slurp(received), "/p/a b.jpg\n/p/c%d.tif\n") << entry;
    }
  }
}

}  // namespace
}  // namespace lensbrook
