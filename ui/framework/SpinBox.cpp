#include "ui/framework/SpinBox.h"

#include "core/NumberText.h"

namespace {

// The widget locale's grouping character, which the shown text replaces.
const QChar kLocaleGroup(',');

// The text as the widget locale writes it, for the base class to read.
QString ToLocaleText(const QString& text)
{
  QString copy = text;
  copy.replace(GetDecBlockSeparator(), kLocaleGroup);
  return copy;
}

}  // namespace

QString CSpinBox::textFromValue(int value) const
{
  QString text = locale().toString(value);
  text.replace(kLocaleGroup, GetDecBlockSeparator());
  return text;
}

int CSpinBox::valueFromText(const QString& text) const
{
  return QSpinBox::valueFromText(ToLocaleText(text));
}

QValidator::State CSpinBox::validate(QString& text, int& pos) const
{
  // Judged on a copy: the shown text keeps its separators.
  QString copy = ToLocaleText(text);
  int copyPos = pos;
  return QSpinBox::validate(copy, copyPos);
}
