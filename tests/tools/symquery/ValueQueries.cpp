// The value layer's queries of symquery. Fields are separated by one tab;
// an empty text prints as "-".
//   parse EXPR        (FILE may be "-") "infix" and "postfix", each followed
//                     by its tokens, then "status" with the code and the error text
//   typedesc TEXT     (FILE may be "-") SIZE BASETYPE SPELLED BASENAME MODIFIERS
//                     DECLARATORS COUNT FLAGS; lists joined by ","; FLAGS of
//                     P pointer, A array, S signed, I integral, or "-"
//   symbol NAME [DEPTH]  the symbol value of the first data symbol or type of
//                     that name ("struct S", "union U", "enum E", "class C"
//                     for tagged types) and its children, depth first in index
//                     order to DEPTH levels (3; at most 16 children of an array
//                     or pointer): LEVEL EXPRESSION TYPE KIND SIZE BITS LOCATION,
//                     BITS "OFFSET:SIZE" of a bit-field, LOCATION the stored
//                     location's first piece: 0xADDR, +N (parent location),
//                     *+N (parent value), const, another kind's number, "-"
#include "tests/tools/symquery/ValueQueries.h"

#include "symbols/store/ElfApi.h"
#include "values/Expression.h"
#include "values/Symbol.h"
#include "values/TypeDesc.h"

#include <cstdio>
#include <cstdlib>

namespace {

const int kMaxListedElements = 16;

std::string Text(const QString& text)
{
  return text.isEmpty() ? std::string("-") : text.toStdString();
}

void PrintFields(const QStringList& fields)
{
  QStringList shown;
  for (const QString& f : fields)
    shown << QString::fromStdString(Text(f));
  std::printf("%s\n", shown.join(QLatin1Char('\t')).toUtf8().constData());
}

int Parse(const std::string& text)
{
  const CExpression e(QString::fromStdString(text));
  PrintFields(QStringList{QStringLiteral("infix")} + e.GetTokens());
  PrintFields(QStringList{QStringLiteral("postfix")} + e.GetPostfixTokens());
  PrintFields({QStringLiteral("status"), QString::number(e.GetStatus()), e.GetErrorText()});
  return 0;
}

int TypeDesc(const std::string& text)
{
  const CTypeDesc d(QString::fromStdString(text));
  QString flags;
  if (d.IsPointer())
    flags += QLatin1Char('P');
  if (d.IsArray())
    flags += QLatin1Char('A');
  if (d.IsSigned())
    flags += QLatin1Char('S');
  if (d.IsIntegral())
    flags += QLatin1Char('I');
  PrintFields({QString::number(d.GetStoredSize()), QString::number(d.GetBaseType()), d.GetText(), d.GetBaseName(),
               d.GetModifiers().join(QLatin1Char(',')), d.GetDeclarators().join(QLatin1Char(',')),
               QString::number(d.GetElementCount()), flags});
  return 0;
}

// The first data symbol or type of the name; a tagged name must be of that tag.
ELF_SYM_HANDLE FindRoot(QString name)
{
  U32 tag = 0;
  const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.size() == 2 && CTypeDesc::IsAggregateKeyword(words[0])) {
    const QString keyword = words[0];
    tag = keyword == QLatin1String("struct") ? 19 : keyword == QLatin1String("union") ? 23
        : keyword == QLatin1String("enum")   ? 4  : 2;
    name = words[1];
  }
  for (ELF_SYM_HANDLE h : ElfApi::FindSymsByName(name, true, false, true, false, false)) {
    if (ElfApi::GetSymName(h, 0) != name || ElfApi::IsFunction(h))
      continue;
    const U32 t = ElfApi::GetSymTag(h);
    if (tag ? t == tag : (t == ElfApi::kTagVariable || ElfApi::GetTypeSym(h, true) == h || t == 22))
      return h;
  }
  return 0;
}

std::string LocationText(const ELF_SYM_LOC& loc)
{
  if (loc.count == 0)
    return "-";
  const ELF_LOC_PIECE& p = loc.pieces[0];
  char text[32];
  switch (p.kind) {
  case ELF_LOC_MEM:
    std::snprintf(text, sizeof text, "0x%x", p.address);
    break;
  case ELF_LOC_PARENT_LOC:
    std::snprintf(text, sizeof text, "+%d", p.offset);
    break;
  case ELF_LOC_PARENT_VALUE:
    std::snprintf(text, sizeof text, "*+%d", p.offset);
    break;
  case ELF_LOC_CONST:
    return "const";
  default:
    std::snprintf(text, sizeof text, "%u", p.kind);
    break;
  }
  return text;
}

void PrintTree(CSymbol& s, int level, int depth)
{
  const QString bits = s.GetBitSize() ? QStringLiteral("%1:%2").arg(s.GetBitOffset()).arg(s.GetBitSize()) : QString();
  PrintFields({QString::number(level), s.GetExpression(), s.GetTypeName(), QString::number(s.GetKind()),
               QString::number(s.GetSize()), bits, QString::fromStdString(LocationText(s.GetLocation()))});
  if (level >= depth)
    return;
  int count = s.GetMemberCount() + s.GetBaseCount();
  if (s.GetArrayInfo().elementCount > 0 || s.IsPointer())
    count = std::min(count, kMaxListedElements);
  for (int i = 0; i < count; ++i) {
    CSymbol& child = s.GetChild(i);
    if (!child.GetName().isEmpty() || !child.GetTypeName().isEmpty())
      PrintTree(child, level + 1, depth);
  }
}

}  // namespace

bool IsValueQuery(const std::string& query, const std::vector<std::string>& args)
{
  return (query == "parse" || query == "typedesc") && args.size() == 1;
}

int RunValueQuery(const std::string& query, const std::vector<std::string>& args)
{
  return query == "parse" ? Parse(args[0]) : TypeDesc(args[0]);
}

bool IsSymbolQuery(const std::string& query, const std::vector<std::string>& args)
{
  return query == "symbol" && (args.size() == 1 || args.size() == 2);
}

int RunSymbolQuery(const std::vector<std::string>& args)
{
  int depth = 3;
  if (args.size() == 2) {
    char* end = nullptr;
    depth = static_cast<int>(std::strtol(args[1].c_str(), &end, 10));
    if (args[1].empty() || *end || depth < 0 || depth > 64)
      return 2;
  }
  const ELF_SYM_HANDLE h = FindRoot(QString::fromStdString(args[0]));
  if (!h) {
    std::fprintf(stderr, "symquery: no symbol '%s'\n", args[0].c_str());
    return 2;
  }
  CSymbol root(h, ~U64(0), 0);
  PrintTree(root, 0, depth);
  return 0;
}
