#include "platform/posix/batch_log_files.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/file_io.h"
#include "shared/path_text.h"

namespace lensbrook {
namespace {

// Names tried in one folder: far more droplets than could end a batch in the same second.
constexpr int kNamesTried = 100;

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
      if (writeNewFile(path, text, nameTaken)) return path;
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
