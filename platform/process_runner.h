// Starting the image tool and waiting for it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lensbrook {

// How a run ended.
struct ProcessResult {
  int status = -1;     // the exit status; -1 when it could not be started or was ended by a signal
  std::string errors;  // the start of what it wrote to standard error (see ProcessRunner::run)
};

class ProcessRunner {
 public:
  // How much of a run's standard error is kept: enough for the one line that says why it failed.
  static constexpr std::size_t kKeptErrorBytes = 16 * 1024;

  virtual ~ProcessRunner() = default;

  // Runs `executable` (an absolute path, no shell) with `arguments` as argv[1..], each passed as
  // exactly one argument, and waits for it to end. Its standard error still reaches this
  // program's, and its first kKeptErrorBytes come back in the result.
  virtual ProcessResult run(const std::string& executable, const std::vector<std::string>& arguments) = 0;

  // As run(), with standard output connected to a pipe that is read to its end; returns what the
  // process wrote there (empty when it could not be started). Standard error is left alone.
  virtual std::string runCapturingOutput(const std::string& executable,
                                         const std::vector<std::string>& arguments) = 0;
};

}  // namespace lensbrook
