// The leaves of an expression: a token becomes a number, a named constant,
// a system variable, a program macro, a function, a variable or a type, by
// seven resolvers in that order. Their results are cached per program, by
// text or by symbol handle (never by a hash, which could answer another name).
#include "values/Expression.h"

#include "core/BaseTypes.h"
#include "core/EnumTable.h"
#include "core/NumberParse.h"
#include "core/PrefValues.h"
#include "core/SysVarLookup.h"
#include "core/Units.h"
#include "core/ValueText.h"
#include "device/Engine.h"
#include "symbols/elf/ElfLocation.h"
#include "symbols/store/ElfApi.h"
#include "values/ExpressionTree.h"
#include "values/StoreQuery.h"

#include <QHash>

#include <cstring>

namespace {

// Deeper macro nesting, or a macro naming itself, is not resolved.
const int kMaxMacroDepth = 16;

// The engine's caches, filled for one program.
struct ResolverCaches {
  U32 program = 0;
  QHash<QString, CSymbol> literals;
  QHash<ELF_SYM_HANDLE, CSymbol> symbols;
  QHash<QString, CTypeDesc> types;
  QHash<QString, ELF_SYM_LIST> candidates;  // by name and kinds, without locals
  QHash<QString, int> constants;  // fixed rows only, which never change
  QHash<QString, int> sysVars;
};

ResolverCaches& Caches()
{
  return EngineState<ResolverCaches>();
}

ELF_SYM_LOC ConstLoc(U64 value)
{
  ELF_SYM_LOC loc{};
  loc.count = 1;
  loc.pieces[0].kind = ELF_LOC_CONST;
  loc.pieces[0].value = value;
  return loc;
}

CSymbol ConstantValue(const QString& name, U32 baseType, U64 value)
{
  CSymbol s(name, baseType, ConstLoc(value));
  s.SetData(QByteArray(reinterpret_cast<const char*>(&value), 8));
  return s;
}

// The store's name index answers every name of the same hash: only the
// entries of exactly this name, and of the kinds asked for, are candidates.
ELF_SYM_LIST ExactlyNamed(const ELF_SYM_LIST& found, const QString& name, bool data, bool functions, bool types)
{
  ELF_SYM_LIST kept;
  for (ELF_SYM_HANDLE h : found) {
    if (!h || AskStore(ElfApi::GetSymName, h, 0) != name)
      continue;
    const bool isFunction = AskStore(ElfApi::IsFunction, h);
    if (isFunction ? !functions : (!data && !types && !AskStore(ElfApi::IsElfSymbol, h)))
      continue;
    kept.append(h);
  }
  return kept;
}

// The candidates ranked by scope. The program-wide part is cached; the
// locals of the store's scope function are asked for every time, and where
// the name has some the whole answer is (the store orders the list).
ELF_SYM_LIST Candidates(const QString& name, bool data, bool functions, bool types, bool symbolTable,
                        const CSrcLoc& scope)
{
  const bool named = data || functions;
  if (named) {
    const ELF_SYM_LIST locals =
        ExactlyNamed(AskStore(ElfApi::FindSymsByName, name, false, true, false, false, false), name, data, functions, types);
    if (!locals.isEmpty())
      return CExpression::OrderByScope(
          ExactlyNamed(AskStore(ElfApi::FindSymsByName, name, true, true, types, symbolTable, true), name, data,
                       functions, types),
          scope);
  }
  const QString key = name + QLatin1Char('\n') +
                      QChar(u'0' + (data ? 1 : 0) + (functions ? 2 : 0) + (types ? 4 : 0) + (symbolTable ? 8 : 0));
  QHash<QString, ELF_SYM_LIST>& cache = Caches().candidates;
  auto it = cache.constFind(key);
  if (it == cache.constEnd())
    it = cache.insert(key, ExactlyNamed(AskStore(ElfApi::FindSymsByName, name, named, false, types, symbolTable, true),
                                        name, data, functions, types));
  return CExpression::OrderByScope(it.value(), scope);
}

// Whether the store's scope function has an object pointer ("this").
bool HasObjectPointer()
{
  return !AskStore(ElfApi::FindSymsByName, QStringLiteral("this"), false, true, false, false, false).isEmpty();
}

I32 ResolveLiteral(EXPR_NODE& node)
{
  QString text = node.text;
  NormalizeNumberText(text, UNIT_KIND_METRIC);
  ResolverCaches& caches = Caches();
  const auto cached = caches.literals.constFind(text);
  if (cached != caches.literals.constEnd()) {
    node.value = cached.value();
    node.value.SetName(node.text);
    return 0;
  }
  U32 type = 0;
  QByteArray bytes;
  if (IsUInt64Text(text) && IsNumericLiteral(text, false)) {
    type = BASE_TYPE_ULONGLONG;
    bytes = ValueTextToBytes(text, BASE_TYPE_ULONGLONG, 0);
  } else if (IsDoubleText(text)) {
    type = BASE_TYPE_DOUBLE;
    bytes = ValueTextToBytes(text, BASE_TYPE_DOUBLE, 0);
  }
  if (bytes.size() != 8)
    return -3;
  U64 value = 0;
  std::memcpy(&value, bytes.constData(), 8);
  node.value = ConstantValue(node.text, type, value);
  caches.literals.insert(text, node.value);
  return 0;
}

// A row of a table found by the token's text: its value as an unsigned int.
// Rows below fixedCount never change and are cached; the rows after them
// (defined constants) go with the project and are looked up each time.
I32 ResolveTableRow(EXPR_NODE& node, QHash<QString, int>& cache, int (*find)(const QString&), int count,
                    int fixedCount, I64 (*value)(int))
{
  // A miss is not kept: a script may define the name later.
  auto it = cache.find(node.text);
  int index = it != cache.end() ? it.value() : find(node.text);
  if (it == cache.end() && index >= 0 && index < fixedCount)
    cache.insert(node.text, index);
  if (index < 0 || index >= count)
    return -1;
  node.value = ConstantValue(node.text, BASE_TYPE_UINT, static_cast<U32>(value(index)));
  return 0;
}

I32 ResolveNamedConstant(EXPR_NODE& node)
{
  return ResolveTableRow(node, Caches().constants, FindEnumIndex, GetEnumRowCount(), GetEnumCount(),
                         [](int index) { return static_cast<I64>(GetEnumRecord(index)->value); });
}

I32 ResolveSysVar(EXPR_NODE& node)
{
  return ResolveTableRow(node, Caches().sysVars, LookUpSysVarIndex, SYSVAR_COUNT, SYSVAR_COUNT, GetPrefValue);
}

I32 ResolveMacro(EXPR_NODE& node)
{
  static int depth = 0;
  if (depth >= kMaxMacroDepth)
    return -1;
  const QString text = AskStore(ElfApi::GetMacroValue, node.text);
  if (text.isEmpty())
    return -1;
  ++depth;
  CExpression macro;
  macro.Parse(text);
  const I32 code = macro.Evaluate(CSrcLoc());
  --depth;
  if (code < 0)
    return -1;
  node.value = macro.GetResult();
  node.value.SetName(node.text);
  return 0;
}

I32 ResolveFunction(EXPR_NODE& node, bool isCpp, const CSrcLoc& scope)
{
  // The member lookup through "this" evaluates a text of its own: it must
  // not start another one.
  static bool inThisLookup = false;
  const ELF_SYM_LIST functions = Candidates(node.text, false, true, false, false, scope);
  ELF_SYM_HANDLE h = functions.isEmpty() ? 0 : functions.first();
  if (h) {
    node.value = CSymbol(h, ~U64(0), 0);
  } else if (isCpp && !inThisLookup && node.text != QLatin1String("this") && HasObjectPointer()) {
    inThisLookup = true;
    CExpression member(QStringLiteral("this->") + node.text);
    member.Evaluate(CSrcLoc());
    inThisLookup = false;
    const CSymbol& value = member.GetResult();
    if (!value.GetRawName().isEmpty() || !value.GetTypeName().isEmpty()) {
      node.value = value;
      h = value.GetHandle();
    }
  }
  if (!h)
    return -1;
  if (node.value.GetDataLoc().count == 0 && !Candidates(node.text, true, false, false, true, scope).isEmpty())
    return -1;
  return 0;
}

I32 ResolveDataSymbol(EXPR_NODE& node, const CSrcLoc& scope)
{
  const ELF_SYM_LIST data = Candidates(node.text, true, false, false, true, scope);
  if (data.isEmpty())
    return -1;
  const ELF_SYM_HANDLE h = data.first();
  ResolverCaches& caches = Caches();
  auto it = caches.symbols.find(h);
  if (it == caches.symbols.end())
    it = caches.symbols.insert(h, CSymbol(h, ~U64(0), 0));
  node.value = it.value();
  return 0;
}

I32 ResolveType(EXPR_NODE& node, const CSrcLoc& scope)
{
  QString text = node.text;
  const bool pointer = text.trimmed().endsWith(QLatin1Char('*'));
  if (pointer)
    text = text.remove(QLatin1Char('*')).trimmed();
  // The store knows «struct foo» as «foo».
  CTypeDesc bare(text);
  bare.StripAggregateKeyword();
  const QString lookup = bare.GetDeclarators().isEmpty() ? bare.GetBaseName() : text;
  const ELF_SYM_LIST types = lookup.isEmpty() ? ELF_SYM_LIST() : Candidates(lookup, false, false, true, false, scope);
  ResolverCaches& caches = Caches();
  const ELF_SYM_HANDLE h = types.isEmpty() ? 0 : types.first();
  if (h) {
    auto it = caches.symbols.find(h);
    if (it == caches.symbols.end()) {
      const SYM_INFO info{ELF_SYM_LOC{}, AskStore(ElfApi::GetSymSize, h), AskStore(ElfApi::IsSignedType, h), 0};
      it = caches.symbols.insert(h, CSymbol(h, text, text, info, nullptr));
    }
    if (!pointer) {
      node.value = it.value();
      return 0;
    }
    const QString name = text + QLatin1Char('*');
    node.value = CSymbol(0, name, name, SYM_INFO{ELF_SYM_LOC{}, 4, false, 0}, nullptr);
    node.value.SetFirstChild(it.value());
    return 0;
  }
  auto d = caches.types.find(text);
  if (d == caches.types.end())
    d = caches.types.insert(text, CTypeDesc(text));
  if (!d.value().GetDeclarators().isEmpty() || d.value().GetBaseType() == -1) {
    if (!d.value().IsArray())
      return -1;
    node.value = CSymbol(d.value(), ELF_SYM_LOC{});
    return 0;
  }
  node.value = CSymbol(0, node.text, node.text, SYM_INFO{ELF_SYM_LOC{}, 0, d.value().IsSigned(), 0}, nullptr);
  return 0;
}

}  // namespace

void CExpression::ClearCaches()
{
  Caches().literals.clear();
  Caches().symbols.clear();
  Caches().types.clear();
  Caches().candidates.clear();
}

void CExpression::ClearCachesOnProgramChange(U32 program)
{
  if (program == Caches().program)
    return;
  ClearCaches();
  Caches().program = program;
}

I32 CExpression::EvalOperand(EXPR_NODE* node)
{
  if (!node || node->text.isEmpty())
    return EXPR_EVALUATION_ERROR;
  if (node->nameOnly) {
    node->value = CSymbol();
    node->value.SetName(node->text);
    return EXPR_OK;
  }
  EXPR_NODE scratch;
  scratch.text = node->text;
  const bool resolved = ResolveLiteral(scratch) == 0 || ResolveNamedConstant(scratch) == 0 ||
                        ResolveSysVar(scratch) == 0 || ResolveMacro(scratch) == 0 ||
                        ResolveFunction(scratch, m_IsCppProgram, m_Scope) == 0 ||
                        ResolveDataSymbol(scratch, m_Scope) == 0 || ResolveType(scratch, m_Scope) == 0;
  if (!resolved) {
    node->value = CSymbol();
    node->value.SetName(node->text);
    return EXPR_OK;
  }
  node->value = scratch.value;
  const CSymbol& v = node->value;
  if (v.IsLocal() && !AskStore(ElfApi::IsFunction, v.GetHandle())) {
    const ELF_SYM_LOC loc = v.GetDataLoc();
    if (loc.count > 0 && ELF_IsRegisterLoc(&loc))
      m_UsesRegisterVar = true;
  }
  return EXPR_OK;
}
