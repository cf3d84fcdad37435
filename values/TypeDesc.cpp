/*
 * Turns a C type name into base name, declarators, base type, element count and size by tokenising
 * the text and running small parsers over it in a fixed order. Later steps read what earlier ones
 * left: the base type comes from the base name, the size from base type, declarators and element
 * count. The size and sign queries then work on these fields, with the last declarator deciding
 * between pointer and array.
 */
#include "values/TypeDesc.h"

#include "core/BaseTypes.h"
#include "core/TextUtils.h"
#include "core/TypeNames.h"
#include "values/Expression.h"
#include "values/Operator.h"

#include <QHash>
#include <QSet>

#include <cstring>
#include <limits>

namespace {

const QString kArrayDeclarator = QStringLiteral("[]");

QSet<QString> Words(std::initializer_list<const char*> words)
{
  QSet<QString> set;
  for (const char* w : words)
    set.insert(QString::fromLatin1(w));
  return set;
}

}  // namespace

CTypeDesc::CTypeDesc() = default;

CTypeDesc::CTypeDesc(const QString& text)
{
  m_SpelledName = text;
  Parse(text);
}

CTypeDesc CTypeDesc::FromText(const QString& text)
{
  // Bounded: a program with more type names than this parses the rest anew.
  constexpr int kMaxParsed = 8192;
  // One table per thread, so lookups need no lock. Callers get copies, so stripping or reparsing
  // one leaves the cached descriptor as it was. A full table is emptied as a whole before the new
  // entry goes in.
  thread_local QHash<QString, CTypeDesc> parsed;
  const auto found = parsed.constFind(text);
  if (found != parsed.constEnd())
    return found.value();
  CTypeDesc type(text);
  if (parsed.size() >= kMaxParsed)
    parsed.clear();
  parsed.insert(text, type);
  return type;
}

CTypeDesc::CTypeDesc(U32 typeId)
{
  m_BaseType = static_cast<I32>(typeId);
  const char* name = typeId <= 0xFFFF ? GetBaseTypeMetaName(static_cast<int>(typeId)) : nullptr;
  m_SpelledName = name ? QString::fromLatin1(name) : QString();
  m_BaseName = m_SpelledName;
  // The leading :: is needed, since the member of the same name hides the core function. An id
  // above 0xFFFF gets size 0 and no name, but m_BaseType still holds it.
  m_Size = typeId <= 0xFFFF ? ::GetBaseTypeSize(static_cast<int>(typeId)) : 0;
}

I32 CTypeDesc::Parse(const QString& text)
{
  m_SpelledName = text;
  // Has to come before tokenising: ParseDeclarators compares with kDerefText and does not look for
  // an asterisk.
  m_SpelledName.replace(QLatin1Char('*'), kDerefChar);
  // The tokens after the expression front end's rewriting, which leaves a
  // type name's tokens as they are.
  const QStringList tokens = CExpression::Tokenize(m_SpelledName);
  ParseModifiers(tokens);
  ParseIdentifier(tokens);
  ParseDeclarators(tokens);
  ParseBaseType();
  m_ElementCount = 0;
  if (m_SpelledName.contains(QLatin1Char('[')))
    ParseArraySize();
  m_Size = GetSize();
  return 0;
}

void CTypeDesc::ParseModifiers(const QStringList& tokens)
{
  m_Modifiers.clear();
  for (const QString& t : tokens) {
    // The first other word ends the list, so «static const char» gives two modifiers and «char
    // const» none.
    if (!IsTypeModifier(t))
      break;
    m_Modifiers.append(t);
  }
}

// The first run of plain words that are not modifiers; whatever stands
// before it is skipped, whatever follows it ends it.
void CTypeDesc::ParseIdentifier(const QStringList& tokens)
{
  m_BaseName.clear();
  for (const QString& t : tokens) {
    if (IsPlainSymbolExpression(t) && !IsTypeModifier(t)) {
      if (!m_BaseName.isEmpty())
        m_BaseName += QLatin1Char(' ');
      m_BaseName += t;
    } else if (!m_BaseName.isEmpty()) {
      break;
    }
  }
}

void CTypeDesc::ParseDeclarators(const QStringList& tokens)
{
  m_Declarators.clear();
  for (const QString& t : tokens) {
    // «short[]» comes as the one token "[]".
    if (t == QLatin1String("[") || t == kArrayDeclarator)
      m_Declarators.append(kArrayDeclarator);
    else if (t == kDerefText)
      m_Declarators.append(kDerefText);
  }
}

// By the end of the normalised name, through the values layer's own table.
void CTypeDesc::ParseBaseType()
{
  const int id = GetBaseTypeId(m_BaseName);
  // ParseEnum runs only on -1, so a name the table knows is not tested for being an enum.
  m_BaseType = id == BASE_TYPE_RAW ? -1 : id;
  if (m_BaseType == -1)
    ParseEnum();
}

void CTypeDesc::ParseEnum()
{
  if (NormalizeTypeName(m_BaseName).startsWith(QLatin1String("enum")))
    m_BaseType = BASE_TYPE_ENUM;
}

// Every "[N]" pair multiplies the count; the first pair that is no number ends the scan.
void CTypeDesc::ParseArraySize()
{
  // «short[3][4]» gives 3, then 3 * 4 = 12. Both factors are below 2^32, so the product fits U64
  // before it is clamped. «[]» or a hexadecimal dimension is no decimal number and ends the scan
  // with the count reached so far.
  U64 count = 0;
  int pos = 0;
  for (;;) {
    const int open = m_SpelledName.indexOf(QLatin1Char('['), pos);
    if (open < 0)
      break;
    const int close = m_SpelledName.indexOf(QLatin1Char(']'), open + 1);
    if (close < 0)
      break;
    bool ok = false;
    const U32 n = m_SpelledName.midRef(open + 1, close - open - 1).toUInt(&ok, 10);
    if (!ok)
      break;
    // Saturates rather than wrapping for absurd dimensions.
    count = count == 0 ? n : std::min<U64>(count * n, std::numeric_limits<U32>::max());
    pos = close + 1;
  }
  m_ElementCount = static_cast<U32>(count);
}

I32 CTypeDesc::GetSize() const
{
  if (m_SpelledName.isEmpty())
    return 0;
  if (IsPointer() || m_BaseType == BASE_TYPE_ENUM)
    return 4;
  if (IsArray()) {
    // 12 elements of 2 bytes give 24. The product is formed in 64 bits because a saturated count
    // times the element size would overflow I32.
    const U64 size = static_cast<U64>(std::max(GetBaseTypeSize(), 0)) * m_ElementCount;
    if (size == 0)
      return 4;  // no size, or of a structure: taken as a pointer
    return static_cast<I32>(std::min<U64>(size, std::numeric_limits<I32>::max()));
  }
  return GetSizeOfBaseType(m_BaseType);
}

I32 CTypeDesc::GetBaseTypeSize() const
{
  // The base name carries no brackets, so the inner GetSize() does not come back here and the
  // recursion ends after one level. An empty base name gives 0.
  return CTypeDesc(m_BaseName).m_Size;
}

QString CTypeDesc::GetTargetTypeName(const QString& typeName)
{
  QString text = typeName.trimmed();
  for (const char* qualifier : {" const", " volatile"}) {
    if (text.endsWith(QLatin1String(qualifier)))
      text.chop(static_cast<int>(std::strlen(qualifier)));
  }
  text = text.trimmed();
  // One level goes per call: «char**» gives «char*». Only a real asterisk counts, so the text of
  // GetText(), with its backquotes, does not fit here.
  if (text.endsWith(QLatin1Char('*')) || text.endsWith(QLatin1Char('&')))
    text.chop(1);
  return text.trimmed();
}

bool CTypeDesc::IsPointer() const
{
  return !m_Declarators.isEmpty() && m_Declarators.last() == kDerefText;
}

bool CTypeDesc::IsArray() const
{
  return !m_Declarators.isEmpty() && m_Declarators.last() == kArrayDeclarator;
}

bool CTypeDesc::IsSigned() const
{
  // Stands before the enum test because a pointer to an enum carries the enum's base type and
  // would otherwise count as signed.
  if (IsPointer())
    return false;
  if (m_BaseType == BASE_TYPE_ENUM)
    return true;
  if (!m_Declarators.isEmpty())
    return false;
  switch (m_BaseType) {
  case -1:
  case BASE_TYPE_RAW:
  case BASE_TYPE_UINT:
  case BASE_TYPE_ULONGLONG:
  case BASE_TYPE_POINTER:
  case BASE_TYPE_ULONG:
  case BASE_TYPE_USHORT:
  case BASE_TYPE_UCHAR:
    return false;
  default:
    return true;
  }
}

bool CTypeDesc::IsIntegral() const
{
  if (IsPointer() || m_BaseType == BASE_TYPE_ENUM)
    return true;
  return m_Declarators.isEmpty() && IsIntegralBaseType(m_BaseType);
}

bool CTypeDesc::IsIntegralBaseType(I32 baseType)
{
  switch (baseType) {
  case BASE_TYPE_ENUM:
  case BASE_TYPE_BOOL:
  case BASE_TYPE_INT:
  case BASE_TYPE_UINT:
  case BASE_TYPE_LONGLONG:
  case BASE_TYPE_ULONGLONG:
  case BASE_TYPE_POINTER:
  case BASE_TYPE_LONG:
  case BASE_TYPE_SHORT:
  case BASE_TYPE_CHAR:
  case BASE_TYPE_ULONG:
  case BASE_TYPE_USHORT:
  case BASE_TYPE_UCHAR:
    return true;
  default:
    return false;
  }
}

// Only leading keywords go: in practice the first word, when it is one.
void CTypeDesc::StripAggregateKeyword()
{
  // In «struct foo» the blank at 6 follows a keyword, so strip becomes 6 and «foo» remains. A
  // keyword standing alone has no blank and stays. Base type and size are not recomputed, so an
  // enum remains one without its keyword.
  int strip = 0;
  for (int blank = m_BaseName.indexOf(QLatin1Char(' ')); blank >= 0;
       blank = m_BaseName.indexOf(QLatin1Char(' '), blank + 1)) {
    if (!IsAggregateKeyword(m_BaseName.left(blank).trimmed()))
      break;
    strip = blank;
  }
  if (strip > 0)
    m_BaseName = m_BaseName.mid(strip).trimmed();
}

bool CTypeDesc::IsTypeModifier(const QString& word)
{
  static const QSet<QString> words =
      Words({"const", "restrict", "volatile", "static", "register", "extern", "typedef", "auto"});
  return words.contains(word);
}

bool CTypeDesc::IsAggregateKeyword(const QString& word)
{
  static const QSet<QString> words = Words({"struct", "union", "class", "enum"});
  return words.contains(word);
}

I32 CTypeDesc::GetSizeOfBaseType(I32 baseType)
{
  switch (baseType) {
  case BASE_TYPE_BOOL:
  case BASE_TYPE_CHAR:
  case BASE_TYPE_UCHAR:
    return 1;
  case BASE_TYPE_SHORT:
  case BASE_TYPE_USHORT:
    return 2;
  case BASE_TYPE_INT:
  case BASE_TYPE_UINT:
  case BASE_TYPE_POINTER:
  case BASE_TYPE_LONG:
  case BASE_TYPE_ULONG:
  case BASE_TYPE_FLOAT:
  case BASE_TYPE_ENUM:
    return 4;
  case BASE_TYPE_LONGLONG:
  case BASE_TYPE_ULONGLONG:
  case BASE_TYPE_DOUBLE:
    return 8;
  // Unknown types, -1 included, have size 0, which GetSize() passes on unless the type is a
  // pointer or array.
  default:
    return 0;
  }
}
