// Droplets on Linux desktops: a launcher beside each saved droplet, and one entry per droplet in
// the user's applications folder, following the freedesktop desktop entry, MIME applications and
// shared MIME database conventions.
#pragma once

#include <string>
#include <vector>

#include "platform/desktop_registration.h"
#include "platform/file_system.h"
#include "platform/process_runner.h"
#include "shared/log.h"

namespace lensbrook {

// Where the user's desktop keeps what this provider reads and writes. An empty place is not used.
struct DesktopPlaces {
  std::string applicationsDir;         // menu entries: $XDG_DATA_HOME/applications
  std::string dropletLinksDir;         // one link per registered droplet, named as its entry
  std::string mimeappsList;            // default programs: $XDG_CONFIG_HOME/mimeapps.list
  std::vector<std::string> dataDirs;   // shared MIME database roots, most preferred first
  // The tools used, by absolute path; a tool that is absent is not used.
  std::string gio = "/usr/bin/gio";  // today's default programs; trust marks on launchers
  std::string updateDesktopDatabase = "/usr/bin/update-desktop-database";
  std::string gioMetadataService = "/usr/libexec/gvfsd-metadata";  // where GIO keeps trust marks
  std::string sha256sum = "/usr/bin/sha256sum";
};

// The places of the user running this process, from the XDG variables and HOME.
DesktopPlaces userDesktopPlaces();

class PosixDesktopRegistration : public DesktopRegistration {
 public:
  // All three services are owned by the caller and outlive this object.
  PosixDesktopRegistration(FileSystem& files, Log& log, ProcessRunner& processes, DesktopPlaces places);

  bool placeLauncher(const std::string& bundlePath) override;
  bool registerDroplet(const std::string& bundlePath, const std::vector<std::string>& extensions) override;

  // The entry's file name in the applications folder, the same for the same bundle path.
  static std::string entryName(const std::string& bundlePath);

 private:
  // Writes a droplet's desktop entry to `path` as an executable file; false when it could not.
  bool writeLauncher(const std::string& path, const std::string& bundlePath);
  void hideInFolder(const std::string& bundlePath);
  void markTrusted(const std::string& launcherPath);
  bool keepTodaysDefaults(const std::vector<std::string>& mimeTypes);
  bool linkDroplet(const std::string& linkPath, const std::string& bundlePath);
  void forgetMissingDroplets();

  FileSystem& files_;
  Log& log_;
  ProcessRunner& processes_;
  DesktopPlaces places_;
};

}  // namespace lensbrook
