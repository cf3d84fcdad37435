// The tool tips of the register tree: a register's, field's or peripheral's
// title and description in the shared tool tip, with the value in several
// bases and the address as name/value rows.
#include "ui/data/RegistersDataModel.h"

#include "core/BaseTypes.h"
#include "core/EnumTable.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/TextUtils.h"
#include "core/Util.h"
#include "core/ValueText.h"
#include "ui/framework/ToolTip.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

struct ToolTipRows {
  QStringList names;
  QStringList values;

  void Add(const QString& name, const QString& value)
  {
    names << name;
    values << value;
  }
};

// One preference groups the digits of every base.
bool DigitBlocks()
{
  return GetPrefValue(PREF_SHOW_HEX_BLOCKS) != 0;
}

QString AddressText(U64 address)
{
  return FormatHex(address, 8, true, DigitBlocks());
}

QString DecimalText(U64 value)
{
  return FormatDecimalU64(value, DigitBlocks());
}

// The character of the value's low byte; empty when it is not printable.
QString PrintableChar(U64 value)
{
  const QChar c(static_cast<uchar>(value & 0xFF));
  return c.isPrint() ? QString(c) : QString();
}

bool HasFields(const CRegisterItem* reg)
{
  return std::any_of(reg->Children.begin(), reg->Children.end(),
                     [](const CRegisterItem* child) { return child->Type == RIT_FIELD; });
}

QString FloatText(U64 bits, U32 valueType)
{
  if (valueType == BASE_TYPE_DOUBLE) {
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return FormatDoubleValue(d);
  }
  const U32 low = static_cast<U32>(bits);
  float f = 0;
  std::memcpy(&f, &low, sizeof f);
  return FormatDoubleValue(f);
}

// A read with side effects is never made for a tool tip: its action is
// shown instead of a value.
void AddReadSideEffect(U32 readAction, ToolTipRows* rows)
{
  rows->Add(QStringLiteral("read side effect"), CRegistersDataModel::GetReadActionText(readAction));
}

void AddRegisterValueRows(const CRegister* reg, U64 value, ToolTipRows* rows)
{
  if ((reg->ValueType == BASE_TYPE_FLOAT || reg->ValueType == BASE_TYPE_DOUBLE) && !HasFields(reg)) {
    rows->Add(QStringLiteral("value"), FloatText(value, reg->ValueType));
    return;
  }
  rows->Add(QStringLiteral("hex"), FormatHex(value, 8, true, DigitBlocks()));
  rows->Add(QStringLiteral("dec"), DecimalText(value));
  const QString c = PrintableChar(value);
  if (value > 0 && value < 255 && !c.isEmpty())
    rows->Add(QStringLiteral("ascii"), c);
}

void AddRegisterRows(const CRegistersDataModel& model, const CRegister* reg, ToolTipRows* rows)
{
  if (reg->ReadAction != 0) {
    AddReadSideEffect(reg->ReadAction, rows);
  } else {
    bool valid = false;
    const U64 value = model.GetItemValue(reg, &valid);
    if (valid)
      AddRegisterValueRows(reg, value, rows);
  }
  bool mapped = false;
  const U64 address = CRegistersDataModel::GetItemAddress(reg, &mapped);
  if (mapped)
    rows->Add(QStringLiteral("Address"), AddressText(address));
}

void AddFieldRows(const CRegistersDataModel& model, const CRegisterField* field, ToolTipRows* rows)
{
  if (field->ReadAction != 0) {
    AddReadSideEffect(field->ReadAction, rows);
    return;
  }
  bool valid = false;
  const U64 value = model.GetFieldValue(field, &valid);
  if (!valid)
    return;
  const auto it = field->EnumeratedValues.constFind(value);
  if (it != field->EnumeratedValues.constEnd()) {
    // No trailing blank for an enumerated value without a description.
    const QString description = Parenthesize(it->Description);
    rows->Add(QStringLiteral("value"),
              description.isEmpty() ? DecimalText(value) : DecimalText(value) + QLatin1Char(' ') + description);
    return;
  }
  if (value <= 1) {
    rows->Add(QStringLiteral("value"), DecimalText(value));
    return;
  }
  // Padded to the field's whole bytes, but never cut below the value's own
  // digits.
  const int digits = std::max(field->BitWidth / 8, UTIL_HexDigitCount(value));
  rows->Add(QStringLiteral("hex"),
            FormatValue(&value, BASE_TYPE_ULONGLONG, DISPLAY_FORMAT_HEX, digits, true, DigitBlocks()));
  rows->Add(QStringLiteral("dec"), DecimalText(value));
  rows->Add(QStringLiteral("bin"), FormatBinary(value, field->BitWidth, false, 4));
  const QString c = PrintableChar(value);
  if (value != 0 && value != MakeBitMask(field->BitWidth, 0) && !c.isEmpty())
    rows->Add(QStringLiteral("ascii"), c);
}

}  // namespace

QString CRegistersDataModel::GetItemTitle(const CRegisterItem* item)
{
  return item ? GetNameText(item) : QString();
}

QString CRegistersDataModel::GetItemToolTip(const QModelIndex& index) const
{
  const CRegisterItem* item = ItemOf(index);
  if (!item || (item->Type != RIT_REGISTER && item->Type != RIT_FIELD && item->Type != RIT_PERIPHERAL))
    return QString();
  ToolTipRows rows;
  if (item->Type == RIT_REGISTER)
    AddRegisterRows(*this, static_cast<const CRegister*>(item), &rows);
  else if (item->Type == RIT_FIELD)
    AddFieldRows(*this, static_cast<const CRegisterField*>(item), &rows);
  else
    rows.Add(QStringLiteral("Address"), AddressText(static_cast<const CPeripheral*>(item)->BaseAddress));
  CToolTip* tip = CToolTip::Instance();
  tip->m_Title = GetItemTitle(item);
  tip->SetText(item->Description);
  // The view does not reset the tool tip before asking: rows of the previous
  // item must not stay on one that makes none.
  tip->SetNameValueLists(rows.names, rows.values);
  return tip->GetText();
}
