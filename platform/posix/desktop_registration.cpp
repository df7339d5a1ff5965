#include "platform/posix/desktop_registration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/posix/desktop_entry.h"

namespace lensbrook {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEntryPrefix = "lensbrooklet-";
std::string absoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? value : "";
}

std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }
std::string nameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The desktop ids that `gio mime TYPE` prints, the default first: the first word ending in
// ".desktop" on each line, whatever the language of the text around them.
std::vector<std::string> desktopIdsIn(const std::string& gioMimeOutput) {
  std::vector<std::string> ids;
  for (const std::string& line : linesOf(gioMimeOutput)) {
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      if (word.size() > 8 && word.ends_with(".desktop")) {
        ids.push_back(word);
        break;
      }
    }
  }
  return ids;
}

}  // namespace

DesktopPlaces userDesktopPlaces() {
  DesktopPlaces places;
  const std::string home = absoluteVariable("HOME");
  std::string dataHome = absoluteVariable("XDG_DATA_HOME");
  if (dataHome.empty() && !home.empty()) dataHome = home + "/.local/share";
  std::string configHome = absoluteVariable("XDG_CONFIG_HOME");
  if (configHome.empty() && !home.empty()) configHome = home + "/.config";
  if (!dataHome.empty()) {
    places.applicationsDir = dataHome + "/applications";
    places.dropletLinksDir = dataHome + "/lensBrook/droplets";
    places.dataDirs.push_back(dataHome);
  }
  if (!configHome.empty()) places.mimeappsList = configHome + "/mimeapps.list";
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::istringstream dirs(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (dir.starts_with("/")) places.dataDirs.push_back(dir);
  return places;
}

PosixDesktopRegistration::PosixDesktopRegistration(FileSystem& files, Log& log, ProcessRunner& processes,
                                                   DesktopPlaces places)
    : files_(files), log_(log), processes_(processes), places_(std::move(places)) {}

std::string PosixDesktopRegistration::entryName(const std::string& bundlePath) {
  // FNV-1a: stable across runs and builds, unlike std::hash.
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : bundlePath) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  char name[48];
  std::snprintf(name, sizeof name, "%s%016llx.desktop", kEntryPrefix, static_cast<unsigned long long>(hash));
  return name;
}

bool PosixDesktopRegistration::placeLauncher(const std::string& bundlePath) {
  std::string title = nameOf(bundlePath);
  if (title.ends_with(".app")) title.resize(title.size() - 4);
  // A launcher shows the name in its entry, not its file's: a title too long to be a file name
  // with ".desktop" after it is cut at the start of a character. Else the bundle would stay in
  // view without a launcher, and a drop on it would move the files in.
  constexpr std::size_t kMostTitleBytes = 255 - std::string_view(".desktop").size();
  if (title.size() > kMostTitleBytes) {
    std::size_t end = kMostTitleBytes;
    while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) --end;
    title.resize(end);
  }
  const std::string launcher = folderOf(bundlePath) + "/" + title + ".desktop";
  // Never write over a file of the user's that happens to carry the name.
  const std::optional<std::string> existing = files_.readFile(launcher);
  if ((files_.exists(launcher) && !existing) || (existing && dropletOfEntry(*existing) != bundlePath)) {
    log_.write("Error: " + launcher + " is not a launcher of this droplet, so it was left as it is.");
    return false;
  }
  // The bundle's own launcher too, for whoever opens the bundle; it names the bundle where it was
  // saved, as no field of a launcher gives its own place to every file manager alike.
  for (const std::string& path : {bundlePath + "/lensBrooklet.desktop", launcher}) {
    if (!writeLauncher(path, bundlePath)) {
      log_.write("Error: The droplet's launcher could not be written to " + path + ".");
      return false;
    }
  }
  markTrusted(launcher);
  hideInFolder(bundlePath);
  return true;
}

bool PosixDesktopRegistration::writeLauncher(const std::string& path, const std::string& bundlePath) {
  if (!files_.writeFileAtomically(path, dropletDesktopEntry({bundlePath, bundlePath + "/AppRun", {}, false})))
    return false;
  // File managers run only launchers that are executable; execute wherever read is allowed.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  return ::chmod(path.c_str(), (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2)) == 0;
}

void PosixDesktopRegistration::hideInFolder(const std::string& bundlePath) {
  // File managers hide the names listed one per line in a folder's ".hidden"; showing only the
  // launcher keeps drops off the bundle, where they would move files inside it.
  const std::string name = nameOf(bundlePath);
  const std::string hiddenList = folderOf(bundlePath) + "/.hidden";
  std::string text = files_.readFile(hiddenList).value_or("");
  for (const std::string& line : linesOf(text))
    if (line == name) return;
  if (name.find('\n') != std::string::npos) {
    log_.write("Error: " + bundlePath + " cannot be hidden, as its name holds a line break.");
    return;
  }
  if (!text.empty() && !text.ends_with("\n")) text += "\n";
  if (!files_.writeFileAtomically(hiddenList, text + name + "\n"))
    log_.write("Error: The droplet could not be hidden in " + hiddenList + ".");
}

void PosixDesktopRegistration::markTrusted(const std::string& launcherPath) {
  // Where GIO keeps file metadata, desktops run launchers from folders only once trusted there:
  // GNOME's by a mark, Xfce's by the checksum of the launcher as it was trusted. Elsewhere the
  // executable bit is the trust.
  if (!files_.exists(places_.gioMetadataService) || !files_.exists(places_.gio)) return;
  std::istringstream sum(processes_.runCapturingOutput(places_.sha256sum, {launcherPath}));
  std::string checksum;
  sum >> checksum;
  const auto mark = [&](const std::string& key, const std::string& value) {
    return processes_.run(places_.gio, {"set", "-t", "string", launcherPath, key, value}).status == 0;
  };
  const bool trusted = mark("metadata::trusted", "true");
  if (checksum.size() != 64 || !mark("metadata::xfce-exe-checksum", checksum) || !trusted)
    log_.write("Error: The launcher " + launcherPath + " could not be marked as trusted.");
}

bool PosixDesktopRegistration::registerDroplet(const std::string& bundlePath,
                                               const std::vector<std::string>& extensions) {
  if (places_.applicationsDir.empty() || places_.dropletLinksDir.empty()) {
    log_.write("Error: No applications folder to register the droplet " + bundlePath + " in.");
    return false;
  }
  std::vector<std::string> globs;
  for (const std::string& dir : places_.dataDirs)
    if (auto text = files_.readFile(dir + "/mime/globs2")) globs.push_back(std::move(*text));
  std::vector<std::string> mimeTypes = mimeTypesForExtensions(globs, extensions);
  mimeTypes.push_back("inode/directory");

  forgetMissingDroplets();
  const std::string name = entryName(bundlePath);
  const std::string entryPath = places_.applicationsDir + "/" + name;
  // Exec goes through a link with a plain name, so that even launchers which split Exec at spaces
  // start the droplet; TryExec through the same link hides the entry once the droplet is gone.
  const std::string program = places_.dropletLinksDir + "/" + name.substr(0, name.size() - 8) + "/AppRun";
  std::error_code error;
  fs::create_directories(places_.applicationsDir, error);
  const std::string entry = dropletDesktopEntry({bundlePath, program, mimeTypes, true});
  const bool written = !error && keepTodaysDefaults(mimeTypes) && linkDroplet(folderOf(program), bundlePath) &&
                       files_.writeFileAtomically(entryPath, entry);
  if (!written) {
    log_.write("Error: The droplet could not be registered with the desktop at " + entryPath + ".");
    return false;
  }
  // Desktops find programs for a type through this folder's cache, not the entries themselves.
  if (files_.exists(places_.updateDesktopDatabase) &&
      processes_.run(places_.updateDesktopDatabase, {places_.applicationsDir}).status != 0)
    log_.write("Error: update-desktop-database failed on " + places_.applicationsDir + ".");
  return true;
}

bool PosixDesktopRegistration::keepTodaysDefaults(const std::vector<std::string>& mimeTypes) {
  // With no default chosen for a type, desktops take the first program of the most preferred
  // folder, which is the user's, where the droplet goes: writing down today's choice keeps
  // double-clicks opening what they opened, and a droplet never asks to modify a photo opened.
  if (places_.mimeappsList.empty() || !files_.exists(places_.gio)) return true;
  const std::string current = files_.readFile(places_.mimeappsList).value_or("");
  std::map<std::string, std::string> defaults;
  for (const std::string& type : mimeTypes) {
    if (desktopFileValue(current, "Default Applications", type)) continue;
    for (const std::string& id : desktopIdsIn(processes_.runCapturingOutput(places_.gio, {"mime", type}))) {
      if (id.starts_with(kEntryPrefix)) continue;
      defaults[type] = id;
      break;
    }
  }
  const std::string updated = withDefaultApplications(current, defaults);
  if (updated == current) return true;
  std::error_code error;
  fs::create_directories(folderOf(places_.mimeappsList), error);
  return !error && files_.writeFileAtomically(places_.mimeappsList, updated);
}

bool PosixDesktopRegistration::linkDroplet(const std::string& linkPath, const std::string& bundlePath) {
  std::error_code error;
  fs::create_directories(folderOf(linkPath), error);
  const std::string temp = linkPath + ".new";
  fs::remove(temp, error);
  return ::symlink(bundlePath.c_str(), temp.c_str()) == 0 && ::rename(temp.c_str(), linkPath.c_str()) == 0;
}

void PosixDesktopRegistration::forgetMissingDroplets() {
  std::vector<std::string> entries;
  std::error_code error;
  for (fs::directory_iterator it(places_.applicationsDir, error), end; !error && it != end; it.increment(error))
    if (it->path().filename().string().starts_with(kEntryPrefix)) entries.push_back(it->path().string());
  for (const std::string& path : entries) {
    const std::optional<std::string> text = files_.readFile(path);
    const auto program = text ? desktopFileValue(*text, "Desktop Entry", "TryExec") : std::nullopt;
    if (!program || files_.exists(*program)) continue;
    fs::remove(path, error);
    fs::remove(folderOf(*program), error);
  }
}

}  // namespace lensbrook
