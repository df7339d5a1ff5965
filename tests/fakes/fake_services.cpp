/*
 * Implements the small-service fakes: each call first adds a journal entry through Recorder, then
 * answers from public fields a test sets beforehand. A test can therefore script the replies and
 * also check which calls happened, and in what order.
 */
#include "tests/fakes/fake_services.h"

namespace lensbrook::fakes {

double FakeClock::now() {
  record("now " + std::to_string(seconds));
  return seconds;
}

void RecordingLog::write(const std::string& line) {
  record("log " + line);
  lines.push_back(line);
}

int ScriptedAlerts::runAlert(const Alert& alert) {
  shown.push_back(alert);
  // Each call takes at most one scripted answer from the front; once none are left, the alert's
  // answerWithoutChoice is returned.
  int answer = alert.answerWithoutChoice;
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  }
  record("alert " + alert.title + " -> " + std::to_string(answer));
  return answer;
}

void FakeApplication::terminate() {
  record("terminate");
  ++terminateCalls;
}

std::uint32_t FakeKeyboard::currentKeyModifiers() {
  record("currentKeyModifiers");
  return modifiers;
}

bool RecordingWorkspace::openURL(const std::string& url) {
  record("openURL " + url);
  openedURLs.push_back(url);
  return handsOn;
}

std::optional<std::int32_t> ScriptedSystemVersion::querySystemVersion() {
  record("querySystemVersion");
  ++queries;
  if (answers.empty()) return std::nullopt;
  const auto answer = answers.front();
  answers.pop_front();
  return answer;
}

std::optional<std::string> RecordingBatchLogs::keepBatchLog(const std::string& text) {
  record("keepBatchLog");
  if (fails) return std::nullopt;
  texts.push_back(text);
  // Paths number from 1, so the first kept log is "/state/lensBrook/batch 1.log". A failing call
  // keeps nothing and leaves the numbering unchanged.
  return "/state/lensBrook/batch " + std::to_string(texts.size()) + ".log";
}

}  // namespace lensbrook::fakes
