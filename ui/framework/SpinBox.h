// A spin box that groups the digits of its value with the user's decimal
// block separator ("1 234 567"), and reads such text back when typed.
#pragma once

#include <QSpinBox>

class CSpinBox : public QSpinBox {
  Q_OBJECT

public:
  using QSpinBox::QSpinBox;

protected:
  QString textFromValue(int value) const override;
  int valueFromText(const QString& text) const override;
  QValidator::State validate(QString& text, int& pos) const override;
};
