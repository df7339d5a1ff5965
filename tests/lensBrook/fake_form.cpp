/*
 * Implements the fake controls. Each setter stores the new value in a public field and appends
 * "name.call arguments" to the shared journal, while getters only read the fields and record
 * nothing. An index out of range or a missing cell reads as an empty title. The notification
 * centre, alert sheets and save panel only store what they are handed, so a test later posts to
 * the stored observers or calls a stored didEnd in place of the user.
 */
#include "tests/lensBrook/fake_form.h"

#include <algorithm>

namespace lensbrook::fakes {

void FakeCheckBox::setState(int state) {
  value = state;
  record("setState " + std::to_string(state));
}

void FakeCheckBox::setEnabled(bool on) {
  enabled = on;
  record(on ? "enable" : "disable");
}

void FakeTextField::setStringValue(const std::string& value) {
  text = value;
  record("setStringValue " + value);
}

void FakeTextField::setEnabled(bool on) {
  enabled = on;
  record(on ? "enable" : "disable");
}

// Only records the call: the fake has no pending edit to commit.
void FakeTextField::validateEditing() { record("validateEditing"); }

std::string FakePopUpButton::titleOfSelectedItem() const {
  // A test may set selected to -1 or past the end; either way the title is empty rather than read
  // out of range.
  return selected >= 0 && selected < int(titles.size()) ? titles[selected] : std::string();
}

void FakePopUpButton::selectItemAtIndex(int index) {
  selected = index;
  record("selectItemAtIndex " + std::to_string(index));
}

std::string FakePopUpButton::itemTitleAtIndex(int index) const {
  return index >= 0 && index < int(titles.size()) ? titles[index] : std::string();
}

std::string FakeRadioMatrix::titleOfSelectedCell() const {
  // With the initial (-1, -1) no cell matches, so the title stays empty until a cell is turned on.
  return titleOfCellAtRowColumn(selected.first, selected.second);
}

std::string FakeRadioMatrix::titleOfCellAtRowColumn(int row, int column) const {
  const auto cell = cells.find({row, column});
  return cell == cells.end() ? std::string() : cell->second;
}

int FakeRadioMatrix::numberOfRows() const {
  int rows = 0;
  // Highest row index plus one: the editor's cells at rows 0 and 1 give 2, and an empty map gives
  // 0.
  for (const auto& [position, title] : cells) rows = std::max(rows, position.first + 1);
  return rows;
}

int FakeRadioMatrix::numberOfColumns() const {
  int columns = 0;
  // Highest column index plus one: columns 0 to 2 give 3.
  for (const auto& [position, title] : cells) columns = std::max(columns, position.second + 1);
  return columns;
}

void FakeRadioMatrix::setStateOfCellAtRowColumn(int row, int column, int state) {
  // Only turning on a cell that exists moves the selection; turning a cell off or naming a missing
  // cell leaves it, though every call is journalled.
  if (state == kControlOn && cells.count({row, column})) selected = {row, column};
  record("setState " + std::to_string(row) + "," + std::to_string(column) + " " + std::to_string(state));
}

void FakeComboBox::selectItemAtIndex(int index) {
  selected = index;
  record("selectItemAtIndex " + std::to_string(index));
}

void FakeComboBox::setStringValue(const std::string& value) {
  selected = -1;
  text = value;
  record("setStringValue " + value);
}

void FakeNotificationCenter::addObserver(Notification name, Observer observer) {
  observers.emplace_back(name, std::move(observer));
}

void FakeNotificationCenter::post(Notification name, const Control* object) const {
  // Observers run in the order they were added, each only for the name posted; the object is
  // passed on as given, nullptr included.
  for (const auto& [observed, observer] : observers) {
    if (observed == name) observer(object);
  }
}

void FakeAlertSheets::beginAlertSheet(const Alert& alert, DidEnd didEnd) {
  // The sheet is not answered here; its didEnd runs only when a test calls it.
  sheets.push_back({alert, std::move(didEnd)});
}

void FakeSavePanel::beginSaveSheet(const std::string& initialName, const std::string& requiredType,
                                   DidEnd didEnd) {
  sheets.push_back({initialName, requiredType, std::move(didEnd)});
}

void FakeSavePanel::beginOpenSheet(const std::string& requiredType, DidEnd didEnd) {
  // Open sheets go to their own list with an empty name, so save and open requests are counted
  // apart.
  openSheets.push_back({"", requiredType, std::move(didEnd)});
}

}  // namespace lensbrook::fakes
