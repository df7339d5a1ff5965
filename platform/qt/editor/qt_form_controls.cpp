/*
 * Adapts Qt widgets to the controller's control interfaces: check boxes, line edits, a format
 * pop-up, a grid of radio buttons and a combo box. The constructors connect only user-driven
 * signals to posts on a QtNotificationCenter, so changes the controller makes through the setters
 * post nothing. Button titles pass through withoutMnemonic() so they come back as plain text.
 */
#include "platform/qt/editor/qt_form_controls.h"

#include <QLayoutItem>

namespace lensbrook {

int QtCheckBox::state() const {
  switch (box_->checkState()) {
    case Qt::Checked:
      return kControlOn;
    case Qt::PartiallyChecked:
      // The partial state is reported as 2, and setState() turns any value other than kControlOn
      // and kControlOff back into PartiallyChecked.
      return 2;
    case Qt::Unchecked:
      break;
  }
  return kControlOff;
}

void QtCheckBox::setState(int state) {
  box_->setCheckState(state == kControlOn ? Qt::Checked
                      : state == kControlOff ? Qt::Unchecked
                                             : Qt::PartiallyChecked);
}

// The handler captures the center by reference, so the center must outlive this adaptor's field.
QtTextField::QtTextField(QLineEdit* field, const QtNotificationCenter& center) : field_(field) {
  // textEdited, unlike textChanged, is emitted only for the user's own edits.
  QObject::connect(field, &QLineEdit::textEdited, field,
                   [this, &center] { center.post(Notification::ControlTextDidChange, this); });
}

void QtTextField::setStringValue(const std::string& text) {
  field_->setText(QString::fromStdString(text));
}

QtPopUpButton::QtPopUpButton(FormatPopUp* popUp, const QtNotificationCenter& center) : popUp_(popUp) {
  QObject::connect(popUp, &FormatPopUp::willPopUp, popUp,
                   [this, &center] { center.post(Notification::PopUpButtonWillPopUp, this); });
}

std::string QtRadioMatrix::titleOfSelectedCell() const {
  const QAbstractButton* checked = group_->checkedButton();
  return checked ? withoutMnemonic(checked->text()).toStdString() : std::string();
}

QAbstractButton* QtRadioMatrix::cellAt(int row, int column) const {
  QLayoutItem* item = grid_->itemAtPosition(row, column);
  auto* button = item ? qobject_cast<QAbstractButton*>(item->widget()) : nullptr;
  // Only a button in the group counts as a cell: an empty position, a widget that is not a button,
  // or a button outside the group gives null, and the callers then do nothing or return an empty
  // string.
  return button && group_->buttons().contains(button) ? button : nullptr;
}

void QtRadioMatrix::setStateOfCellAtRowColumn(int row, int column, int state) {
  if (QAbstractButton* button = cellAt(row, column)) button->setChecked(state == kControlOn);
}

std::string QtRadioMatrix::titleOfCellAtRowColumn(int row, int column) const {
  const QAbstractButton* button = cellAt(row, column);
  return button ? withoutMnemonic(button->text()).toStdString() : std::string();
}

QtComboBox::QtComboBox(QComboBox* combo, const QtNotificationCenter& center) : combo_(combo) {
  // Typed text is kept as typed: completion would turn "tif" into an entry's text, or "all" into
  // "every type".
  if (combo->lineEdit()) combo->setCompleter(nullptr);
  // activated, unlike currentIndexChanged, is emitted only when the user picks an entry.
  QObject::connect(combo, &QComboBox::activated, combo,
                   [this, &center] { center.post(Notification::ComboBoxSelectionDidChange, this); });
  if (QLineEdit* edit = combo->lineEdit()) {
    QObject::connect(edit, &QLineEdit::textEdited, combo,
                     [this, &center] { center.post(Notification::ControlTextDidChange, this); });
  }
}

int QtComboBox::indexOfSelectedItem() const {
  const int index = combo_->currentIndex();
  // In an editable box the current index can stay on an entry while the typed text differs from
  // it; such text counts as no selection and gives -1.
  return index >= 0 && combo_->itemText(index) == combo_->currentText() ? index : -1;
}

void QtComboBox::selectItemAtIndex(int index) {
  combo_->setCurrentIndex(index);
  // Selecting the entry it already had leaves an edited text in place; show the entry again.
  if (index >= 0 && combo_->isEditable()) combo_->setEditText(combo_->itemText(index));
}

void QtComboBox::setStringValue(const std::string& text) {
  const QString value = QString::fromStdString(text);
  // With these flags only an entry whose text equals the value exactly is found; it becomes
  // current when it exists, and the edit text is then set to the value either way.
  const int entry = combo_->findText(value, Qt::MatchFixedString | Qt::MatchCaseSensitive);
  if (entry >= 0) combo_->setCurrentIndex(entry);
  combo_->setEditText(value);
}

QString withoutMnemonic(const QString& text) {
  QString plain;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // An ampersand is dropped and the character after it kept, so "&&" gives "&" and "Hi&gh" gives
    // "High"; a lone ampersand at the end is kept.
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    plain += text[i];
  }
  return plain;
}

}  // namespace lensbrook
