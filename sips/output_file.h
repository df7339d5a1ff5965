// A result written beside its target into a file that has no name until it is complete, then
// published over the target in one step, so the target is either as it was or complete.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace lensbrook::sips {

class OutputFile {
 public:
  // Prepares an unnamed file in the target's folder (O_TMPFILE; where the file system has no
  // such files, a hidden name that no one else can take). When `target` is a symbolic link, the
  // file it points to is the one replaced and the link stays a link. nullopt with `*error` set
  // when the folder cannot take a new file, or when the target exists and the user could not
  // write to it: replacing it through the folder would bypass its permissions.
  static std::optional<OutputFile> create(const std::string& target, std::string* error);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  // Closes the file; an unnamed one is gone with it, a named fallback is removed.
  ~OutputFile();

  // The one descriptor everything is written through, open for reading and writing; owned here.
  int descriptor() const { return fd_; }
  // The file that `commit` replaces (the target with its links followed).
  const std::string& finalPath() const { return final_; }

  // Replaces the file's contents with `start` followed by `rest`. Says whether all were written.
  bool replaceContents(std::string_view start, std::string_view rest = {});
  // The file's contents as written so far; nullopt when they cannot be read back.
  std::optional<std::string> contents() const;

  // Gives the file `mode`, or else the mode, group, owner (where the caller may set it) and
  // extended attributes of the file it replaces (the usual mode for a new file), flushes it to
  // disk and publishes it over the target. Error sentence on failure, in which case the target is
  // untouched and nothing is left behind.
  std::optional<std::string> commit(std::optional<unsigned> mode = std::nullopt);

 private:
  OutputFile(int fd, int dirFd, std::string final, std::string named, std::optional<struct stat> existing)
      : fd_(fd), dirFd_(dirFd), final_(std::move(final)), named_(std::move(named)), existing_(existing) {}

  std::optional<std::string> publish();

  int fd_;
  int dirFd_;
  std::string final_;
  std::string named_;  // the fallback's hidden name in the folder; empty for an unnamed file
  std::optional<struct stat> existing_;
};

// The path of a named temporary file that exists at this moment, for a signal handler to remove;
// empty when none. An unnamed file has a name only between its link and its rename.
const char* pendingTempPath();

}  // namespace lensbrook::sips
