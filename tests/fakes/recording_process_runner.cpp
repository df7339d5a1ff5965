/*
 * Fakes process launches without starting anything. Every call is appended to invocations and
 * journaled, then the test's whileRunning hook fires, and the result comes from the scripted
 * callbacks or the fixed fields.
 */
#include "tests/fakes/recording_process_runner.h"

namespace lensbrook::fakes {

ProcessResult RecordingProcessRunner::run(const std::string& executable, const std::vector<std::string>& arguments) {
  const Invocation invocation{executable, arguments, false};
  invocations.push_back(invocation);
  record("run " + executable + (arguments.empty() ? "" : " " + joined(arguments)));
  // The hook runs after the invocation is recorded, so it can inspect invocations. It runs before
  // the result is formed, so files it writes are already there when the caller looks.
  if (whileRunning) whileRunning(invocation);
  return {statusOf ? statusOf(invocation) : exitStatus, errorsOf ? errorsOf(invocation) : ""};
}

std::string RecordingProcessRunner::runCapturingOutput(const std::string& executable,
                                                       const std::vector<std::string>& arguments) {
  const Invocation invocation{executable, arguments, true};
  invocations.push_back(invocation);
  record("capture " + executable + (arguments.empty() ? "" : " " + joined(arguments)));
  if (whileRunning) whileRunning(invocation);
  // Output is looked up by the last argument. With no arguments there is no key, so the answer is
  // empty, just as for any key that was never scripted.
  if (arguments.empty()) return "";
  const auto it = outputByLastArgument.find(arguments.back());
  return it == outputByLastArgument.end() ? "" : it->second;
}

std::string RecordingProcessRunner::probeOutput(const std::string& path, int height, int width) {
  return path + "\n  pixelHeight: " + std::to_string(height) + "\n  pixelWidth: " + std::to_string(width) + "\n";
}

}  // namespace lensbrook::fakes
