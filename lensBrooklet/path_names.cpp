#include "lensBrooklet/path_names.h"

#include <string_view>

#include "shared/path_text.h"

namespace lensbrook {

std::string pathExtension(const std::string& path) {
  const std::string name = lastPathComponent(path);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot + 1);
}

std::string deletingPathExtension(const std::string& path) {
  const std::string trimmed = withoutTrailingSlashes(path);
  const auto slash = trimmed.rfind('/');
  const auto dot = trimmed.rfind('.');
  // A dot before the last slash belongs to a folder's name, so the path is returned as it is,
  // minus any trailing slashes.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return trimmed;
  return trimmed.substr(0, dot);
}

namespace {
constexpr std::string_view kBackupSuffix = "_original";
}  // namespace

std::string backupPathFor(const std::string& path) { return path + std::string(kBackupSuffix); }

bool isBackupPath(const std::string& path) { return lastPathComponent(path).ends_with(kBackupSuffix); }

std::string asciiLowercase(std::string text) {
  for (char& c : text) {
    // Only ASCII capitals change; the bytes of other characters, UTF-8 sequences included, pass
    // through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace lensbrook
