// The texts every window shows of a symbol value: the value in a number
// base with its character text, the enumerator, the location, the size and
// the tool tip.
#include "values/Symbol.h"

#include "core/BaseTypes.h"
#include "core/EnumTable.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/RegisterSet.h"
#include "core/TextUtils.h"
#include "core/ToolTipSink.h"
#include "core/ValueText.h"
#include "values/DwarfExpr.h"

#include <cstdlib>

namespace {

const int kMaxToolTipTitle = 40;
// A memory piece with this address gets an empty location text instead of a number.
const U32 kNoAddress32 = 0xFFFFFFFF;

bool PrefOn(int id)
{
  return GetPrefValue(id) != 0;
}

QString FormatNumber(U64 value, U32 kind, U32 base)
{
  return FormatValue(&value, static_cast<int>(kind), static_cast<int>(base), 0, true, true);
}

// The text data up to its first zero, else the constant data read the same way.
QString ShownText(const QByteArray& textData, const QByteArray& constData)
{
  // Text data is decoded as UTF-8 because SetTextData stores it that way; constant data is raw
  // bytes, one Latin-1 character each.
  if (!textData.isEmpty())
    return QString::fromUtf8(textData);
  const int zero = constData.indexOf('\0');
  return QString::fromLatin1(zero >= 0 ? constData.left(zero) : constData);
}

QString SignedHex(I32 offset)
{
  // Negating in unsigned arithmetic keeps the lowest I32 defined: -2147483648 gives the magnitude
  // 80000000, where negating the signed value would overflow. An offset of -16 reads "-10" and 16
  // reads "+10".
  const U32 magnitude = offset < 0 ? U32(0) - static_cast<U32>(offset) : static_cast<U32>(offset);
  return (offset < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(magnitude, 16);
}

// The program's name of a core register; none without a register set.
QString RegisterName(U32 reg)
{
  const RegisterSet* registers = GetProgramRegisterSet();
  return registers ? registers->GetCoreName(static_cast<int>(reg)) : QString();
}

}  // namespace

// Text applies to a scalar, or to a single pointer or array level, over a char, short or int type;
// with two or more declarators the answer is false. Each width has two preferences, one for the
// scalar and one for the pointer or array.
bool CSymbol::IsTextShown() const
{
  const QStringList& declarators = m_TypeDesc.GetDeclarators();
  const bool single = declarators.size() == 1 && (m_TypeDesc.IsPointer() || m_TypeDesc.IsArray());
  const bool scalar = declarators.isEmpty() && m_TypeDesc.GetBaseType() != -1;
  if (!single && !scalar)
    return false;
  switch (m_TypeDesc.GetBaseType()) {
  case BASE_TYPE_CHAR:
  case BASE_TYPE_UCHAR:
    return PrefOn(single ? PREF_SHOW_CHAR_PTR_TEXT : PREF_SHOW_CHAR_TEXT);
  case BASE_TYPE_SHORT:
  case BASE_TYPE_USHORT:
    return PrefOn(single ? PREF_SHOW_SHORT_PTR_TEXT : PREF_SHOW_SHORT_TEXT);
  case BASE_TYPE_INT:
  case BASE_TYPE_UINT:
    return PrefOn(single ? PREF_SHOW_INT_PTR_TEXT : PREF_SHOW_INT_TEXT);
  default:
    return false;
  }
}

QString CSymbol::GetValueText(U32 base, bool withText) const
{
  if (!HasValue())
    return QString();
  // An array has no single number to show, so it has only its text, and nothing when the caller
  // wants the bare value.
  if (IsArraySymbol())
    return withText ? GetArrayText() : QString();
  bool valid = false;
  // A signed bit-field shows its field sign-extended (-9 in 6 bits is -9, not 55).
  const U64 v = m_BitSize != 0 && m_Signed ? GetValueI64(&valid) : GetValueU64(&valid, true);
  // HasValue lets sizes 1 to 8 through, but the conversion takes only 1, 2, 4 and 8, so a value of
  // 3 or 6 bytes ends here as an empty text.
  return valid ? FormatValueText(v, base, withText) : QString();
}

QString CSymbol::FormatValueText(U64 value, U32 base, bool withText) const
{
  const QString text = ShownText(m_TextData, m_ConstData);
  QString t;
  if (base == DISPLAY_FORMAT_CHAR) {
    // In the character base the text already read replaces the number; the value itself is
    // formatted only when there is no text.
    t = !text.isEmpty() ? Quote(text) : FormatNumber(value, m_Kind, DISPLAY_FORMAT_CHAR);
  } else {
    t = FormatNumber(value, m_Kind, base);
    // Text that was read is quoted behind the number, while characters made from the value itself
    // stand in parentheses.
    if (withText && !t.isEmpty() && IsTextShown())
      t += QLatin1Char(' ') +
           (!text.isEmpty() ? Quote(text) : Parenthesize(FormatNumber(value, m_Kind, DISPLAY_FORMAT_CHAR)));
  }
  if (m_Kind == SYM_KIND_ENUM && !m_Enumerators.isEmpty()) {
    // The key is the low 32 bits, so a negative enumerator that was sign-extended to 64 bits is
    // looked up as, for example, 0xFFFFFFFF for -1. A value without an enumerator falls through
    // and shows its number alone.
    const auto it = m_Enumerators.constFind(static_cast<U32>(value));
    if (it != m_Enumerators.constEnd())
      return it.value() + QLatin1Char(' ') + Parenthesize(t);
  }
  return t;
}

QString CSymbol::GetArrayText() const
{
  const QString text = ShownText(m_TextData, m_ConstData);
  // A text read that starts with its zero is an empty string, not a value
  // still missing.
  return (!text.isEmpty() || m_TextRead) && IsTextShown() ? Quote(text) : QString();
}

QString CSymbol::GetLocationText(bool blocks) const
{
  const ELF_SYM_LOC loc = GetDataLoc();
  // Without a piece the reason is shown, in this order: constant bytes, the evaluator's status,
  // then a null pointer on the way to the symbol or a symbol out of scope.
  if (loc.count == 0) {
    if (!m_ConstData.isEmpty())
      return QStringLiteral("const");
    // GetDataLoc turns an unavailable location into an empty one, so the reason has to be asked
    // for separately; 0 means there is none.
    if (const int status = GetUnavailableStatus())
      return status == DWARF_EXPR_OPTIMIZED_OUT
               ? QStringLiteral("<optimized out>")
               : QLatin1Char('<') + QLatin1String(DwarfExprStatusText(status)) + QLatin1Char('>');
    return IsPointerTarget() ? QStringLiteral("<null>") : QStringLiteral("<outofscope>");
  }
  // Only the first piece is described, also when the location has more.
  const ELF_LOC_PIECE& piece = loc.pieces[0];
  switch (piece.kind) {
  case ELF_LOC_MEM:
  case ELF_LOC_MEM_OFFSET:
    return piece.address == kNoAddress32 ? QString() : FormatHex(piece.address, 8, false, blocks);
  case ELF_LOC_REG:
    return RegisterName(piece.reg);
  case ELF_LOC_REG_OFFSET:
    return RegisterName(piece.reg) + SignedHex(piece.offset);
  case ELF_LOC_REG_INDIRECT:
    return QLatin1Char('[') + RegisterName(piece.reg) + QLatin1Char(']') + SignedHex(piece.offset);
  case ELF_LOC_CONST:
  case ELF_LOC_SP_OFFSET:
  case ELF_LOC_BP_OFFSET:
  case ELF_LOC_CFA_OFFSET:
    return QStringLiteral("const");
  default:
    return QStringLiteral("<outofscope>");
  }
}

QString CSymbol::GetSizeText(bool withUnit) const
{
  // A bit-field's size is its own width in bits, not that of the storage unit it is read from.
  if (m_BitSize != 0)
    return QString::number(m_BitSize) + (withUnit ? QStringLiteral(" Bit") : QString());
  return FormatDecimalUInt(GetSize(), true) + (withUnit ? QStringLiteral(" Bytes") : QString());
}

// Not const, because GetExpression keeps the text it builds in the node.
QString CSymbol::GetToolTip(bool withScope)
{
  QString title = GetExpression();
  if (title.size() > kMaxToolTipTitle)
    title = GetName();
  const bool floating = m_TypeDesc.GetDeclarators().isEmpty() &&
                        (m_TypeDesc.GetBaseType() == BASE_TYPE_DOUBLE || m_TypeDesc.GetBaseType() == BASE_TYPE_FLOAT);
  // The order must match kRows, as one index reads both. An empty entry drops its row; this is how
  // Hex and Text disappear for a plain float or double, and Scope when withScope is false.
  const QString values[] = {
    GetValueText(DISPLAY_FORMAT_DEC, false),
    floating ? QString() : GetValueText(DISPLAY_FORMAT_HEX, false),
    floating ? QString() : RemoveControlChars(GetValueText(DISPLAY_FORMAT_CHAR, true)),
    GetLocationText(true),
    GetSizeText(true),
    GetTypeName(),
    withScope ? GetScopeName() : QString(),
  };
  static const char* const kRows[] = {"Dec", "Hex", "Text", "Loc", "Size", "Type", "Scope"};
  QStringList names;
  QStringList shown;
  // The bound is the length of both arrays and has to change with them.
  for (int i = 0; i < 7; ++i) {
    if (values[i].isEmpty())
      continue;
    names.append(QLatin1String(kRows[i]));
    shown.append(values[i]);
  }
  return FillToolTip(title, names, shown);
}
