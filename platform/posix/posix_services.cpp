/*
 * Provides the POSIX clocks and log: monotonic seconds as a double, wall time as nanoseconds since
 * the system clock's epoch, and a log that holds a syslog connection for its lifetime and writes
 * each line to both syslog and standard error while holding one mutex.
 */
#include "platform/posix/posix_services.h"

#include <syslog.h>

#include <chrono>
#include <cstdio>
#include <utility>

#include "shared/path_text.h"

namespace lensbrook {

double SteadyClock::now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

FileTime SystemWallClock::now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

SyslogLog::SyslogLog(std::string identity, bool standardErrorIsTerminal)
    : identity_(std::move(identity)), standardErrorIsTerminal_(standardErrorIsTerminal) {
  ::openlog(identity_.c_str(), LOG_PID, LOG_USER);
}

SyslogLog::~SyslogLog() { ::closelog(); }

void SyslogLog::write(const std::string& line) {
  // Lines name files, and a name may hold escape sequences that would drive the terminal.
  const std::string printable = printableText(line);
  std::lock_guard<std::mutex> lock(mutex_);
  ::syslog(LOG_ERR, "%s", printable.c_str());
  // The carriage return goes back to the line's start and ESC [K erases to its end, so the message
  // overwrites what was drawn there.
  std::string withEnd = (standardErrorIsTerminal_ ? "\r\x1b[K" : "") + printable + "\n";
  std::fwrite(withEnd.data(), 1, withEnd.size(), stderr);
  std::fflush(stderr);
}

}  // namespace lensbrook
