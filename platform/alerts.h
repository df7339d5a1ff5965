// Modal alerts with up to three buttons.
#pragma once

#include <string>

namespace lensbrook {

enum class AlertStyle { Plain, Informational, Critical };

// Answers an alert gives: the button pressed.
constexpr int kAlertDefault = 1;
constexpr int kAlertAlternate = 0;
constexpr int kAlertOther = -1;
// The answer of an alert left without pressing any button, for alerts that allow it.
constexpr int kAlertDismissed = 2;

struct Alert {
  AlertStyle style = AlertStyle::Plain;
  std::string title;
  std::string message;           // shown as it stands, never used as a format
  std::string defaultButton;     // always shown
  std::string alternateButton;   // empty: no such button
  std::string otherButton;       // empty: no such button
  // The answer taken when the user gives none (Escape, closing the window, end of input):
  // a button that exists, or kAlertDismissed where leaving the alert must do nothing at all.
  int answerWithoutChoice = kAlertDefault;
  // Tells, asks nothing: a terminal prints it and goes on with answerWithoutChoice, as waiting
  // for a key there would only hold the program up.
  bool informsOnly = false;
};

class Alerts {
 public:
  virtual ~Alerts() = default;
  // Shows `alert` and blocks until it is answered; returns kAlertDefault, kAlertAlternate,
  // kAlertOther, or kAlertDismissed when that is its answer without choice. Call from the thread that
  // owns the user interface.
  virtual int runAlert(const Alert& alert) = 0;
};

}  // namespace lensbrook
