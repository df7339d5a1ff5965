// The tool's side of the resident helper (see warm_server.h).
#pragma once

#include <optional>
#include <string>

namespace lensbrook::sips::warm {

// Hands this run (`argv` with the process's descriptors, folder, umask, environment, limits and
// signal state) to the user's helper for `library`, starting one when there is none, and waits
// for it. Returns the exit status for the tool to end with (a child killed by a signal kills the
// tool with it), or nullopt when no helper took the run: then nothing ran and the tool runs it
// in-process. Meanwhile SIGHUP, SIGINT and SIGTERM are passed on to the child (held until it has
// the run; when none takes it, they act on the tool as they would have).
std::optional<int> runWarm(const std::string& library, int argc, char** argv);

}  // namespace lensbrook::sips::warm
