/*
 * Puts an alert to the terminal as a numbered list of its present buttons and reads one reply
 * line. runAlert writes every text through printableText and passes the trimmed reply to chosen,
 * which matches it by position or by title. A missing or unmatched reply falls back to
 * answerWithoutChoice.
 */
#include "platform/terminal/terminal_alerts.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "shared/path_text.h"

namespace lensbrook {
namespace {

struct Button {
  // Points into the Alert, so a Button is valid only during runAlert.
  const std::string* title;
  int answer;
};

std::string trimmed(const std::string& text) {
  auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
  auto first = std::find_if_not(text.begin(), text.end(), isSpace);
  // For text of only spaces, first reaches end and last reaches begin, so the result is empty.
  auto last = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
  return first < last ? std::string(first, last) : std::string();
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

const char* styleMark(AlertStyle style) {
  switch (style) {
    case AlertStyle::Critical: return "(!) ";
    case AlertStyle::Informational: return "(i) ";
    case AlertStyle::Plain: break;
  }
  return "";
}

// The button `reply` names, or nullptr.
const Button* chosen(const std::vector<Button>& buttons, const std::string& reply) {
  // Enter alone takes the first entry, the default, which runAlert always puts first.
  if (reply.empty()) return &buttons.front();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    // For each button, its number is tried before its title; "2" takes the alternate if there is
    // one, otherwise the other.
    if (reply == std::to_string(i + 1) || sameIgnoringCase(reply, *buttons[i].title)) {
      return &buttons[i];
    }
  }
  return nullptr;
}

}  // namespace

int TerminalAlerts::runAlert(const Alert& alert) {
  std::vector<Button> buttons = {{&alert.defaultButton, kAlertDefault}};
  if (!alert.alternateButton.empty()) buttons.push_back({&alert.alternateButton, kAlertAlternate});
  if (!alert.otherButton.empty()) buttons.push_back({&alert.otherButton, kAlertOther});

  // Texts may name files, whose names must not send the terminal escape sequences.
  out_ << '\n' << styleMark(alert.style) << printableText(alert.title) << '\n';
  if (!alert.message.empty()) out_ << printableText(alert.message, true) << '\n';
  if (alert.informsOnly) {
    out_ << std::flush;
    return alert.answerWithoutChoice;
  }
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    out_ << "  " << i + 1 << ") " << printableText(*buttons[i].title) << (i == 0 ? "  [Enter]" : "") << '\n';
  }
  out_ << "> " << std::flush;

  std::string reply;
  // A failed read (end of input or a bad stream) gives no button, just like an unmatched reply.
  const Button* button = std::getline(in_, reply) ? chosen(buttons, trimmed(reply)) : nullptr;
  // Echoes only a line actually read, untrimmed.
  if (echoReply_ && in_) out_ << reply << '\n';
  if (button != nullptr) return button->answer;
  // Only names the answer taken; if no listed button carries it, the notice ends with an empty
  // title.
  auto fallback = std::find_if(buttons.begin(), buttons.end(), [&](const Button& b) {
    return b.answer == alert.answerWithoutChoice;
  });
  out_ << (in_ ? "Not one of the choices; taking: " : "\nNo answer; taking: ")
       << (fallback != buttons.end() ? *fallback->title : std::string()) << std::endl;
  return alert.answerWithoutChoice;
}

}  // namespace lensbrook
