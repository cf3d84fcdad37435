/*
 * Reduces C type names to short canonical spellings and maps them to base-type codes with size, C
 * spelling and meta name. GetBaseTypeId strips the qualifiers, normalizes the rest through
 * NormalizeTypeName and compares the end of the text with a table of endings. The other lookups go
 * from a code to its row in kCodes. The tables are constant, and the order of the spellings and
 * endings decides the result.
 */
#include "core/TypeNames.h"

#include "core/BaseTypes.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

struct Spelling {
  const char* text;
  const char* shortName;
};

// In table order; rows of equal length are replaced in this order.
const Spelling kSpellings[] = {
  {"unsigned char", "uchar"},
  {"short unsigned int", "ushort"},
  {"unsigned short int", "ushort"},
  {"unsigned short", "ushort"},
  {"unsigned int", "uint"},
  {"long unsigned int", "ulong"},
  {"unsigned long int", "ulong"},
  {"unsigned long", "ulong"},
  {"long uint", "ulong"},
  {"long long unsigned int", "long ulong"},
  {"unsigned long long int", "long ulong"},
  {"unsigned long long", "long ulong"},
  {"signed char", "char"},
  {"short signed int", "short"},
  {"signed short int", "short"},
  {"signed short", "short"},
  {"short int", "short"},
  {"signed int", "int"},
  {"long signed int", "long"},
  {"signed long int", "long"},
  {"signed long", "long"},
  {"long int", "long"},
  {"long long signed int", "long long"},
  {"signed long long int", "long long"},
  {"signed long long", "long long"},
  {"long long int", "long long"},
};

// Longer spellings first, so that every spelling ends as its own row says.
const std::vector<Spelling>& SpellingsByLength()
{
  // Built on the first call and then shared; the entries only point to string literals. In plain
  // table order, "unsigned long" would be replaced inside "unsigned long long int" and leave
  // "ulong long" instead of "long ulong".
  static const std::vector<Spelling> sorted = [] {
    std::vector<Spelling> v(std::begin(kSpellings), std::end(kSpellings));
    std::stable_sort(v.begin(), v.end(), [](const Spelling& x, const Spelling& y) {
      return qstrlen(x.text) > qstrlen(y.text);
    });
    return v;
  }();
  return sorted;
}

struct Ending {
  const char* text;
  int code;
};

// The first match wins, so "long ulong" must stand before "ulong" and "long long" before "long";
// otherwise the 8-byte types would be taken for 4-byte ones.
const Ending kEndings[] = {
  {"bool", BASE_TYPE_BOOL},
  {"_Bool", BASE_TYPE_BOOL},
  {"uchar", BASE_TYPE_UCHAR},
  {"char", BASE_TYPE_CHAR},
  {"ushort", BASE_TYPE_USHORT},
  {"short", BASE_TYPE_SHORT},
  {"long ulong", BASE_TYPE_ULONGLONG},
  {"long long", BASE_TYPE_LONGLONG},
  {"uint", BASE_TYPE_UINT},
  {"ulong", BASE_TYPE_ULONG},
  {"int", BASE_TYPE_INT},
  {"long", BASE_TYPE_LONG},
  {"float", BASE_TYPE_FLOAT},
  {"double", BASE_TYPE_DOUBLE},
  {"*", BASE_TYPE_POINTER},
};

// One row per code. metaName uses Qt's names, such as qlonglong, and is null where the table
// offers none.
struct CodeInfo {
  int code;
  int size;
  const char* spelling;
  const char* metaName;
};

const CodeInfo kCodes[] = {
  {BASE_TYPE_BOOL, 1, "bool", "bool"},
  {BASE_TYPE_INT, 4, "int", "int"},
  {BASE_TYPE_UINT, 4, "unsigned int", "uint"},
  {BASE_TYPE_LONGLONG, 8, "long long int", "qlonglong"},
  {BASE_TYPE_ULONGLONG, 8, "long long unsigned int", "qulonglong"},
  {BASE_TYPE_DOUBLE, 8, "double", "double"},
  {BASE_TYPE_REFERENCE, 4, "void*", nullptr},
  {BASE_TYPE_UNION, 8, "", nullptr},
  {BASE_TYPE_POINTER, 4, "void*", "void*"},
  {BASE_TYPE_LONG, 4, "long int", "long"},
  {BASE_TYPE_SHORT, 2, "short", "short"},
  {BASE_TYPE_CHAR, 1, "char", "char"},
  {BASE_TYPE_ULONG, 4, "long unsigned int", "ulong"},
  {BASE_TYPE_USHORT, 2, "unsigned short", "ushort"},
  {BASE_TYPE_UCHAR, 1, "unsigned char", "uchar"},
  {BASE_TYPE_FLOAT, 4, "float", "float"},
};

const CodeInfo* FindCode(int code)
{
  for (const CodeInfo& c : kCodes)
    if (c.code == code)
      return &c;
  // For a code without a row the callers answer with size 0, an empty spelling or a null meta
  // name.
  return nullptr;
}

}  // namespace

QString NormalizeTypeName(const QString& name)
{
  // Replaces parts of the text, so "unsigned char*" becomes "uchar*". The spellings have single
  // blanks between words, and text with wider gaps has to be simplified by the caller first.
  QString result = name;
  for (const Spelling& s : SpellingsByLength())
    result.replace(QLatin1String(s.text), QLatin1String(s.shortName));
  return result;
}

int GetBaseTypeId(const QString& name)
{
  QString text = name;
  // Removing a qualifier leaves its blanks behind: "unsigned const char" becomes "unsigned  char"
  // with two blanks. The simplified() call below closes the gap before the spelling is looked up.
  for (const char* qualifier : {"const", "volatile", "register", "static"})
    text.remove(QLatin1String(qualifier));
  // A qualifier between the words ("unsigned const char") must not split the
  // spelling, or the type would lose its signedness.
  text = NormalizeTypeName(text.simplified());
  for (const Ending& e : kEndings) {
    const QLatin1String ending(e.text);
    if (!text.endsWith(ending))
      continue;
    // A whole word only: «struct point» is no int.
    const int before = text.size() - ending.size() - 1;
    // When the ending is the whole text, before is -1 and the null character passes as a word
    // boundary. The asterisk is exempt because it may directly follow a letter, as in "char*".
    const QChar c = before >= 0 ? text.at(before) : QChar();
    if (ending != QLatin1String("*") && (c.isLetterOrNumber() || c == QLatin1Char('_')))
      continue;
    return e.code;
  }
  // Names without a known ending, such as those of structures, are raw.
  return BASE_TYPE_RAW;
}

int GetBaseTypeSize(int baseType)
{
  const CodeInfo* c = FindCode(baseType);
  return c ? c->size : 0;
}

const char* GetBaseTypeName(int baseType)
{
  const CodeInfo* c = FindCode(baseType);
  return c ? c->spelling : "";
}

const char* GetBaseTypeMetaName(int baseType)
{
  // Null has two causes: an unknown code, or a row such as the one for references that has no meta
  // name.
  const CodeInfo* c = FindCode(baseType);
  return c ? c->metaName : nullptr;
}
