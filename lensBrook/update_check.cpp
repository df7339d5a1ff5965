/*
 * Fetches the update feed, reads it into an UpdateFeed and turns it into at most one alert.
 * parseUpdateFeed() checks the feed's shape. decideUpdateAlert() compares versions as decimal
 * numbers through doubleValue(), taking into account the ignored version and whether the user
 * asked. runCheck() shows the alert and carries out the chosen button. The environment is held by
 * a shared_ptr, so a check that detachCheck() starts on its own thread keeps it alive.
 */
#include "lensBrook/update_check.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>
#include <thread>

#include "shared/property_list.h"

namespace lensbrook {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::size_t skipDigits(std::string_view text, std::size_t at) {
  while (at < text.size() && isDigit(text[at])) ++at;
  return at;
}

// A number too large or too small for a double: which of the two, from where its first
// significant digit stands.
double outOfRange(std::string_view mantissa, long long exponent, bool negative) {
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t firstSignificant = mantissa.find_first_not_of("0.");
  long long magnitude = exponent;
  if (firstSignificant != std::string_view::npos) {
    // The decimal magnitude is the exponent plus the digits from the first significant one up to
    // the point, or minus the zeros between the point and it. "12.5" with exponent 400 gives 402,
    // which is infinity; "0.001" with exponent -400 gives -400 - 2 = -402, which is zero.
    magnitude += firstSignificant < point ? static_cast<long long>(point - firstSignificant)
                                          : -static_cast<long long>(firstSignificant - point - 1);
  }
  const double value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -value : value;
}

}  // namespace

// Reads the leading decimal number: spaces, a sign, digits with an optional fraction and exponent.
// Trailing text is ignored, so "1.2.3" reads as 1.2, and text without a digit reads as 0. Versions
// compare by this value, so "1.10" counts as 1.1, below "1.9".
double doubleValue(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && isSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';

  const std::size_t start = at;
  const std::size_t integerEnd = skipDigits(text, at);
  std::size_t end = integerEnd;
  if (end < text.size() && text[end] == '.') end = skipDigits(text, end + 1);
  // A point without a digit on either side is no number.
  if (end - start <= (integerEnd < end ? 1u : 0u)) return 0.0;
  const std::string_view mantissa = text.substr(start, end - start);

  long long exponent = 0;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t digits = end + 1;
    bool exponentNegative = false;
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-'))
      exponentNegative = text[digits++] == '-';
    const std::size_t exponentEnd = skipDigits(text, digits);
    if (exponentEnd > digits) {
      for (std::size_t i = digits; i < exponentEnd; ++i)
        exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000'000LL);
      if (exponentNegative) exponent = -exponent;
      // An "e" without digits is not part of the number: end stays before it, and from_chars reads
      // only the mantissa.
      end = exponentEnd;
    }
  }

  double value = 0.0;
  // from_chars takes no leading '+', so parsing starts after the sign read above, and the sign is
  // applied to the result.
  const char* first = text.data() + start;
  const auto [ptr, error] = std::from_chars(first, text.data() + end, value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) return outOfRange(mantissa, exponent, negative);
  if (error != std::errc() || ptr != text.data() + end) return 0.0;
  return negative ? -value : value;
}

// All four entries must be present and must be strings. One missing or of another type rejects the
// whole feed, so a partly read feed never reaches decideUpdateAlert().
std::optional<UpdateFeed> parseUpdateFeed(std::string_view bytes) {
  const std::optional<PropertyList> root = parsePropertyList(bytes);
  if (!root || !root->isDictionary()) return std::nullopt;
  UpdateFeed feed;
  const std::pair<const char*, std::string*> fields[] = {
      {"newVersionNumber", &feed.newVersionNumber},
      {"newProductURL", &feed.newProductURL},
      {"newDownloadURL", &feed.newDownloadURL},
      {"newBuildNumber", &feed.newBuildNumber},
  };
  for (const auto& [key, field] : fields) {
    const PropertyList* entry = root->find(key);
    if (!entry || !entry->isString()) return std::nullopt;
    *field = entry->text;
  }
  return feed;
}

// A check the user asked for always gets an answer: Error without a feed, NoUpdate when the feed's
// version is not above the running one, and NewUpdate otherwise. A background check stays silent
// unless the newer version is not the one the user chose to ignore.
UpdateAlert decideUpdateAlert(const std::optional<UpdateFeed>& feed, std::string_view runningVersion,
                              const std::optional<std::string>& ignoreVersion, bool notifyUser) {
  if (!feed) return notifyUser ? UpdateAlert::Error : UpdateAlert::None;
  if (doubleValue(feed->newVersionNumber) <= doubleValue(runningVersion))
    return notifyUser ? UpdateAlert::NoUpdate : UpdateAlert::None;
  const bool ignored = ignoreVersion && *ignoreVersion == feed->newVersionNumber;
  return notifyUser || !ignored ? UpdateAlert::NewUpdate : UpdateAlert::None;
}

UpdateChecker::UpdateChecker(UpdateCheckEnvironment environment)
    : environment_(std::make_shared<const UpdateCheckEnvironment>(std::move(environment))) {}

namespace {

// Blocks first on the fetch and then on the alert. A failed fetch and an unreadable feed both end
// as no feed and are reported as the same error.
void runCheck(const UpdateCheckEnvironment& env, bool notifyUser) {
  const std::optional<std::string> body = env.http->fetch(env.feedURL);
  const std::optional<UpdateFeed> feed = body ? parseUpdateFeed(*body) : std::nullopt;
  const std::optional<std::string> ignoreVersion = env.defaults->stringForKey("IgnoreVersion");

  Alert alert;
  const StringTable& texts = env.texts;
  switch (decideUpdateAlert(feed, env.runningVersion, ignoreVersion, notifyUser)) {
    case UpdateAlert::None:
      return;
    case UpdateAlert::NoUpdate:
    case UpdateAlert::Error: {
      // Only a missing feed reaches this case as Error, so the feed's absence tells the two alerts
      // apart.
      const bool error = !feed;
      alert.style = error ? AlertStyle::Critical : AlertStyle::Informational;
      alert.title = texts.text(error ? "ERROR_UPDATE_TITLE" : "NO_UPDATE_TITLE");
      alert.message = texts.text(error ? "ERROR_UPDATE_TEXT" : "NO_UPDATE_TEXT");
      alert.defaultButton = texts.text("OK");
      env.alerts->runAlertAndWait(alert);
      return;
    }
    case UpdateAlert::NewUpdate:
      break;
  }

  alert.style = AlertStyle::Informational;
  alert.title = texts.text("NEW_UPDATE_TITLE");
  alert.message = texts.format("NEW_UPDATE_TEXT", {feed->newVersionNumber});
  alert.defaultButton = texts.text("NEW_UPDATE_DOWNLOAD");
  alert.alternateButton = texts.text("NEW_UPDATE_MORE_INFORMATION");
  alert.otherButton = texts.text("NEW_UPDATE_IGNORE");
  // Only the three buttons act: Escape or closing the offer opens nothing and silences nothing.
  alert.answerWithoutChoice = kAlertDismissed;
  switch (env.alerts->runAlertAndWait(alert)) {
    case kAlertDefault:
      env.workspace->openURL(feed->newDownloadURL);
      break;
    case kAlertAlternate:
      env.workspace->openURL(feed->newProductURL);
      break;
    case kAlertOther:
      // Later background checks pass over this version; a check the user asks for still offers it.
      env.defaults->setString("IgnoreVersion", feed->newVersionNumber);
      break;
    default:
      break;
  }
}

}  // namespace

void UpdateChecker::detachCheck(bool notifyUser) const {
  try {
    // The thread holds the environment, so a check still waiting for its answer when the editor
    // quits never uses what was freed.
    std::thread([environment = environment_, notifyUser] { runCheck(*environment, notifyUser); }).detach();
  } catch (const std::system_error&) {
    // No thread could be had; the check is simply not made, as when the network is down.
  }
}

// Runs on the calling thread and returns only after any alert has been answered.
void UpdateChecker::checkForUpdatesAndNotify(bool notifyUser) const { runCheck(*environment_, notifyUser); }

}  // namespace lensbrook
