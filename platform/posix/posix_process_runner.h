// Child processes through posix_spawn: no shell, no search path.
#pragma once

#include <functional>

#include "platform/process_runner.h"

namespace lensbrook {

class PosixProcessRunner : public ProcessRunner {
 public:
  // `whileWaiting`, when given, is called about every 20 ms while a child runs, on the calling
  // thread, so that a user interface can repaint; it must not start another child.
  explicit PosixProcessRunner(std::function<void()> whileWaiting = {});

  // A path that is not absolute is refused (-1), as it would depend on the current folder.
  // Children read standard input from /dev/null and run in a process group of their own.
  ProcessResult run(const std::string& executable, const std::vector<std::string>& arguments) override;
  std::string runCapturingOutput(const std::string& executable,
                                 const std::vector<std::string>& arguments) override;

 private:
  // Runs with the child's `childFd` on a pipe, handing `take` what arrives until its end; returns
  // the exit status.
  int runReading(const std::string& executable, const std::vector<std::string>& arguments, int childFd,
                 const std::function<void(const char*, std::size_t)>& take);
  int spawn(const std::string& executable, const std::vector<std::string>& arguments, int childFd,
            int pipeFd);
  int waitForExit(int pid);

  std::function<void()> whileWaiting_;
};

}  // namespace lensbrook
