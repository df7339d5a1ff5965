#include "platform/posix/batch_log_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/posix/file_io.h"
#include "shared/path_text.h"

namespace lensbrook {
namespace {

// Names tried in one folder: far more droplets than could end a batch in the same second.
constexpr int kNamesTried = 100;
// Logs kept per droplet: enough to look back over a day's work, few enough that a droplet run
// every few minutes for a year does not fill the state folder.
constexpr std::size_t kLogsKept = 20;

// The base directory named by `variable`, else `underHome` in the home folder; "" when neither is absolute.
std::string baseFolder(const std::function<std::string(const char*)>& variable, const char* name,
                       const char* underHome) {
  const std::string value = variable(name);
  if (value.starts_with('/')) return value;
  const std::string home = variable("HOME");
  return home.starts_with('/') ? home + "/" + underHome : std::string();
}

bool makeFolders(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::string parent = parentPath(folder);
  if (parent == folder || !makeFolders(parent)) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string localTimeStamp() {
  const time_t now = ::time(nullptr);
  struct tm local = {};
  char text[32] = {};
  if (::localtime_r(&now, &local) == nullptr || ::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", &local) == 0) {
    return "log";
  }
  return text;
}

// Writes `text` to a hidden temporary beside `target` and moves it there unless `target` exists.
// False, leaving nothing behind, when it could not.
bool writeNewFile(const std::string& target, const std::string& text, bool& nameTaken) {
  std::string temp;
  posix::OwnedFd fd(posix::createHiddenTemp(target, 0600, temp));
  if (!fd.valid()) return false;
  bool ok = posix::writeAll(fd.get(), text.data(), text.size()) && ::fsync(fd.get()) == 0;
  ok = fd.reset() && ok;
  if (ok && posix::renameNoReplace(temp, target)) return true;
  struct stat existing;
  nameTaken = ok && ::lstat(target.c_str(), &existing) == 0;
  ::unlink(temp.c_str());
  return false;
}

// The stamp and number of `name` when it is exactly "<droplet> YYYY-MM-DD HH.MM.SS[ N].log", the
// form keepBatchLog writes, so another droplet's logs ("<droplet> more ...") never match.
std::optional<std::pair<std::string, int>> logOrder(std::string_view name, const std::string& droplet) {
  constexpr std::string_view kStampShape = "0000-00-00 00.00.00";
  if (!name.starts_with(droplet + " ") || !name.ends_with(".log")) return std::nullopt;
  name = name.substr(droplet.size() + 1, name.size() - droplet.size() - 5);
  if (name.size() < kStampShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kStampShape.size(); ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    if (kStampShape[i] == '0' ? !digit : name[i] != kStampShape[i]) return std::nullopt;
  }
  std::string_view rest = name.substr(kStampShape.size());
  int number = 1;
  if (!rest.empty()) {
    if (rest.size() < 2 || rest.size() > 4 || rest[0] != ' ') return std::nullopt;
    number = 0;
    for (char c : rest.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + (c - '0');
    }
  }
  return std::pair{std::string(name.substr(0, kStampShape.size())), number};
}

// Removes all but the newest kLogsKept of `droplet`'s logs in `folder`.
void pruneLogs(const std::string& folder, const std::string& droplet) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::pair<std::pair<std::string, int>, std::string>> logs;
  while (const dirent* entry = ::readdir(dir)) {
    if (auto order = logOrder(entry->d_name, droplet)) logs.emplace_back(*order, entry->d_name);
  }
  ::closedir(dir);
  if (logs.size() <= kLogsKept) return;
  std::sort(logs.begin(), logs.end());
  for (std::size_t i = 0; i + kLogsKept < logs.size(); ++i) {
    ::unlink((folder + "/" + logs[i].second).c_str());  // a folder of that name stays: unlink refuses it
  }
}

}  // namespace

BatchLogFiles::BatchLogFiles(std::vector<std::string> folders, std::string dropletName)
    : folders_(std::move(folders)), dropletName_(std::move(dropletName)) {}

std::optional<std::string> BatchLogFiles::keepBatchLog(const std::string& text) {
  const std::string stamp = localTimeStamp();
  for (const std::string& folder : folders_) {
    if (!makeFolders(folder)) continue;
    const std::string stem = folder + "/" + dropletName_ + " " + stamp;
    for (int n = 1; n <= kNamesTried; ++n) {
      const std::string path = stem + (n == 1 ? "" : " " + std::to_string(n)) + ".log";
      bool nameTaken = false;
      if (writeNewFile(path, text, nameTaken)) {
        pruneLogs(folder, dropletName_);
        return path;
      }
      if (!nameTaken) break;
    }
  }
  return std::nullopt;
}

std::vector<std::string> batchLogFolders(const std::function<std::string(const char*)>& variable) {
  std::vector<std::string> folders;
  for (const auto& [name, underHome] : {std::pair{"XDG_STATE_HOME", ".local/state"}, std::pair{"XDG_CACHE_HOME", ".cache"}}) {
    const std::string base = baseFolder(variable, name, underHome);
    if (!base.empty()) folders.push_back(base + "/lensBrook");
  }
  return folders;
}

}  // namespace lensbrook
