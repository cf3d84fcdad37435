// The operators that reach other values: address-of, dereference, members,
// subscripts, sizeof, casts and the file scope.
#include "values/Operator.h"

#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "symbols/store/ElfApi.h"
#include "values/OperatorInternal.h"
#include "values/StoreQuery.h"
#include "values/Symbol.h"

#include <algorithm>

using namespace OperatorTerms;

namespace {

// The DWARF tags of what may stand left of "::": compilation unit, subprogram, class, namespace,
// lexical block. The count below must follow the list.
const int kMemberScopeTags[] = {17, 46, 2, 57, 11};
const int kMemberScopeTagCount = 5;
// Caps the element count of a sub-array whatever the preference says.
const U64 kMaxSymbolMembers = 100000;

ELF_SYM_HANDLE FirstTypeNamed(const QString& name)
{
  for (ELF_SYM_HANDLE h : AskStore(ElfApi::FindSymsByName, name, false, false, true, false, false))
    if (AskStore(ElfApi::GetSymName, h, 0) == name)
      return h;
  return 0;
}

// How deep a symbol lies: the fewer scopes around it, the further out it is.
int NestedScopeCount(ELF_SYM_HANDLE h)
{
  return AskStore(ElfApi::FilterSymsByTag, AskStore(ElfApi::GetEnclosingScopes, h), kMemberScopeTagCount, kMemberScopeTags).size();
}

// The scope that the left operand of "::" names; 0 when none.
ELF_SYM_HANDLE FindScope(const CSymbol& left)
{
  // EvalFileScope marks its result with the user value 1. In a::b::c the left operand of the
  // second "::" is therefore already resolved, and searching for b by name again could find
  // another b.
  if (left.GetUserValue().toInt() == 1)
    return left.GetHandle();
  ELF_SYM_LIST found;
  for (ELF_SYM_HANDLE h : AskStore(ElfApi::FindSymsByName, left.GetName(), true, true, true, false, true))
    if (AskStore(ElfApi::GetSymName, h, 0) == left.GetName())
      found.append(h);
  if (found.size() < 2)
    return found.isEmpty() ? 0 : found.first();
  const ELF_SYM_LIST scopes = AskStore(ElfApi::FilterSymsByTag, found, kMemberScopeTagCount, kMemberScopeTags);
  // Several symbols have the name but none is a scope, so the handle the operand already carries
  // decides.
  if (scopes.isEmpty())
    return left.GetHandle();
  // The last scope in the filtered list fixes the kind; scopes with another tag do not compete.
  const U32 tag = AskStore(ElfApi::GetSymTag, scopes.last());
  ELF_SYM_HANDLE best = 0;
  int fewest = 0;
  for (ELF_SYM_HANDLE h : scopes) {
    if (AskStore(ElfApi::GetSymTag, h) != tag)
      continue;
    const int n = NestedScopeCount(h);
    // The outermost scope wins, and "<=" lets the later of two equals win: with 3, 1 and 1 scopes
    // around them, the third candidate is taken.
    if (!best || n <= fewest) {
      best = h;
      fewest = n;
    }
  }
  return best;
}

}  // namespace

int& COperator::SubscriptDepth()
{
  // Shared by all operators, because each subscript of a chain such as a[1][2] is evaluated on its
  // own and must know how far the chain has come.
  static int depth = 0;
  return depth;
}

// Makes a constant of the operand's address, typed with one more "*". The operand is neither read
// nor changed; it becomes the first child, which is where EvalDereference looks for a pointer's
// target.
I32 COperator::EvalAddressOf()
{
  CSymbol& operand = LeftOperand();
  // A unary operand sits in the left slot but is checked by the rules for right operands.
  if (!IsValidRightOperand(OP_ADDRESS_OF, operand))
    return OP_INVALID_TYPE;
  bool valid = false;
  const U64 address = operand.GetAddress(&valid);
  if (!valid)
    return OP_INVALID_VALUE;
  const QString name = m_Text + operand.GetExpression();
  const QString typeName = operand.GetTypeName() + QLatin1Char('*');
  CSymbol& result = Result();
  result = CSymbol(0, name, typeName, SYM_INFO{OnePiece(ELF_LOC_CONST, address), 4, false, 0}, nullptr);
  const U32 address32 = static_cast<U32>(address);
  result.SetData(QByteArray(reinterpret_cast<const char*>(&address32), 4));
  result.SetExpression(name);
  result.SetFirstChild(operand);
  return 0;
}

I32 COperator::EvalDereference()
{
  CSymbol& operand = LeftOperand();
  if (!IsValidRightOperand(OP_DEREF, operand))
    return OP_INVALID_TYPE;
  // A pointer must have its value before its target can be placed, and is read here only if it has
  // no data yet. Any other operand goes straight to child 0, so dereferencing an array gives its
  // first element.
  if (IsPointer(operand)) {
    if (!HasData(operand)) {
      const I32 code = ReadOperand(operand, 0);
      if (code != 0) {
        m_FailingOperand = 0;
        return code;
      }
    }
    // Only the low 32 bits decide whether the pointer is null.
    if (static_cast<U32>(operand.GetValueU64(nullptr, false)) == 0) {
      m_FailingOperand = 0;
      return OP_INVALID_VALUE;
    }
  }
  CSymbol& target = operand.GetChild(0);
  if (IsEmptyOperand(target)) {
    m_FailingOperand = 0;
    return OP_INVALID_VALUE;
  }
  Result() = target;
  Result().SetParent(operand);
  return 0;
}

// Dereference and member selection in one step: child 0 of the pointer is the structure, and the
// right operand serves only as the name of the member in it.
I32 COperator::EvalArrow()
{
  CSymbol& left = LeftOperand();
  CSymbol& right = RightOperand();
  if (!IsValidLeftOperand(OP_MEMBER_PTR) || !IsValidRightOperand(OP_MEMBER_PTR, right))
    return OP_INVALID_TYPE;
  if (!HasData(left))
    ReadOperand(left, 0);  // a failed read leaves the target without a place
  CSymbol& structure = left.GetChild(0);
  if (IsEmptyOperand(structure)) {
    m_FailingOperand = 1;
    return OP_INVALID_VALUE;
  }
  // Together with the link set on the result, this gives a chain of parents from the member
  // through the structure to the pointer.
  structure.SetParent(left);
  CSymbol& member = structure.GetMember(right.GetName());
  if (IsEmptyOperand(member)) {
    m_FailingOperand = 1;
    return OP_INVALID_VALUE;
  }
  Result() = member;
  Result().SetParent(structure);
  return 0;
}

I32 COperator::EvalMember()
{
  CSymbol& left = LeftOperand();
  CSymbol& right = RightOperand();
  if (!IsValidLeftOperand(OP_MEMBER) || !IsValidRightOperand(OP_MEMBER, right))
    return OP_INVALID_TYPE;
  // A reference needs its value before its members can be placed; a plain structure is not read
  // here. A failed read is not returned at once but shows as an empty member below.
  if (left.IsReference() && !HasData(left))
    ReadOperand(left, 0);
  CSymbol& member = left.GetMember(right.GetName());
  if (IsEmptyOperand(member)) {
    m_FailingOperand = 1;
    return OP_INVALID_VALUE;
  }
  Result() = member;
  Result().SetParent(left);
  return 0;
}

// Takes one dimension per call. For int a[3][4], a[1] still has two dimensions and goes to
// EvalSubArray, whose result has one; the following [2] then goes to EvalElement.
I32 COperator::EvalSubscript()
{
  CSymbol& left = LeftOperand();
  CSymbol& right = RightOperand();
  if (!IsValidLeftOperand(OP_SUBSCRIPT) || !IsValidRightOperand(OP_SUBSCRIPT, right))
    return OP_INVALID_TYPE;
  // The outcome of the read is not looked at, because an index without a value is refused just
  // below.
  if (!HasData(right))
    ReadOperand(right, 1);
  bool valid = false;
  const U64 index = right.GetValueU64(&valid, true);
  if (!valid || SubscriptDepth() < 0) {
    m_FailingOperand = 1;
    return OP_INVALID_VALUE;
  }
  // The element of a pointer is placed by the pointer's value, so that value must be read and not
  // null. An array needs neither test.
  if (IsPointer(left)) {
    if (!HasData(left)) {
      const I32 code = ReadOperand(left, 0);
      if (code != 0) {
        m_FailingOperand = 0;
        return code;
      }
    }
    if (left.IsNullPointer()) {
      m_FailingOperand = 0;
      return OP_INVALID_VALUE;
    }
  }
  const U32 dimensions = left.GetArrayInfo().dimensionCount;
  if (dimensions <= 1 || static_cast<U32>(SubscriptDepth()) >= dimensions)
    return EvalElement(left, index);
  return EvalSubArray(left, index);
}

I32 COperator::EvalElement(CSymbol& left, U64 index)
{
  // Reset before anything can fail, so a bad index does not leave its depth to the next
  // expression.
  ResetSubscriptDepth();
  // GetChild takes an int; a larger index would be cut to a different element, so it is turned
  // into the empty symbol and fails below.
  CSymbol& element = index > static_cast<U64>(INT32_MAX) ? CSymbol::Empty() : left.GetChild(static_cast<int>(index));
  if (IsEmptyOperand(element)) {
    m_FailingOperand = 1;
    return OP_INVALID_VALUE;
  }
  Result() = element;
  Result().SetParent(left);
  return 0;
}

// Gives the row at index as an array of one dimension less. For int a[3][4] at 0x20000000 and
// index 1, rest is 4, the address is 0x20000000 + 4 * 1 * 4 = 0x20000010, and the result has the
// single dimension 4 and 16 bytes.
I32 COperator::EvalSubArray(CSymbol& left, U64 index)
{
  const ELF_ARRAY_INFO& info = left.GetArrayInfo();
  if (info.dimensionCount == 0 || static_cast<I32>(index) < 0 || index > static_cast<U64>(INT32_MAX)) {
    m_FailingOperand = 1;
    return OP_UNKNOWN_ERROR;
  }
  ++SubscriptDepth();
  // The number of elements in one row: the product of all dimensions but the first.
  U64 rest = 1;
  for (U32 d = 1; d < info.dimensionCount && d < ELF_MAX_ARRAY_DIMENSIONS; ++d)
    rest *= info.dimensions[d];
  bool valid = false;
  const ELF_SYM_LOC loc = left.GetDataLoc();
  const U64 base = loc.count == 1 && loc.pieces[0].kind == ELF_LOC_MEM ? loc.pieces[0].address : left.GetAddress(&valid);
  const U64 address = base + U64(info.elementSize) * index * rest;
  ELF_ARRAY_INFO sub{};
  sub.elementSize = info.elementSize;
  sub.dimensionCount = info.dimensionCount - 1;
  for (U32 d = 1; d < info.dimensionCount && d < ELF_MAX_ARRAY_DIMENSIONS; ++d)
    sub.dimensions[d - 1] = info.dimensions[d];
  // A negative preference counts as 0. The limit cuts only the element count; the total size below
  // stays that of the whole row.
  const U64 limit = std::min<U64>(static_cast<U64>(std::max<I64>(GetPrefValue(PREF_MAX_SYMBOL_MEMBERS), 0)),
                                  kMaxSymbolMembers);
  sub.elementCount = static_cast<U32>(std::min(rest, limit));
  sub.totalSize = static_cast<U32>(rest * info.elementSize);
  // The first pair of brackets belongs to the dimension just taken: "int[3][4]" becomes "int[4]".
  // A type name without brackets stays as it is.
  QString typeName = left.GetTypeName();
  const int open = typeName.indexOf(QLatin1Char('['));
  const int close = open >= 0 ? typeName.indexOf(QLatin1Char(']'), open) : -1;
  if (close > open)
    typeName.remove(open, close - open + 1);
  const QString name = left.GetName() + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
  // Starts as a copy of the whole array, so name, location and layout must all be replaced, and
  // whatever was read for the array must not stand for the row.
  CSymbol& result = Result();
  result = left;
  if (CSymbol* parent = left.GetParent(false))
    result.SetParent(*parent);
  result.SetName(name);
  result.SetLocation(OnePiece(ELF_LOC_MEM, address));
  result.SetArrayLayout(typeName, sub);
  result.Invalidate();
  return 0;
}

// Works from the type alone; the operand is never read.
I32 COperator::EvalSizeof()
{
  CSymbol& operand = LeftOperand();
  if (!IsValidRightOperand(OP_SIZEOF, operand))
    return OP_INVALID_TYPE;
  const CTypeDesc d = operand.GetTypeDesc();
  U64 size = 0;
  // The type description gives the size when it knows the base type, a negative size counting as
  // 0. Otherwise the symbol's own size is used, which for an array is that of all its elements.
  if (d.GetBaseType() != -1 || operand.GetTypeName().isEmpty())
    size = static_cast<U64>(std::max(d.GetSize(), 0));
  else
    size = IsArray(operand) ? operand.GetArrayInfo().totalSize : operand.GetSize();
  const QString name = QStringLiteral("sizeof(") + operand.GetExpression() + QLatin1Char(')');
  CSymbol& result = Result();
  result = CSymbol(name, BASE_TYPE_UINT, OnePiece(ELF_LOC_CONST, size));
  result.SetData(QByteArray(reinterpret_cast<const char*>(&size), 4));
  return 0;
}

I32 COperator::EvalCast()
{
  CSymbol& type = LeftOperand();
  CSymbol& value = RightOperand();
  if (!IsValidLeftOperand(OP_CAST) || !IsValidRightOperand(OP_CAST, value))
    return OP_INVALID_TYPE;
  CTypeDesc target = type.GetTypeDesc();
  // Lets the type be found by its bare name in FirstTypeNamed below.
  target.StripAggregateKeyword();
  bool hasAddress = false;
  const U64 address = value.GetAddress(&hasAddress);
  ELF_SYM_LOC loc{};
  // Two ways from here: these cases need the operand's value, which becomes a 32-bit constant; all
  // others keep the operand's address and lay the new type over the same memory.
  if ((target.IsPointer() && IsArray(value)) || (target.IsArray() && IsPointer(value)) || !hasAddress) {
    bool valid = false;
    U64 v = value.GetValueU64(&valid, true);
    // A second try for an operand that has a place but no value yet: reads its own size, held
    // between 1 and 8 bytes.
    if (!valid && hasAddress) {
      value.ReadData(address, static_cast<int>(std::min<U32>(std::max<U32>(value.GetSize(), 1), 8)), 0xFFFFFFFF,
                     m_AccessContext);
      v = value.GetValueU64(&valid, true);
    }
    if (!valid) {
      m_FailingOperand = 1;
      return OP_INVALID_VALUE;
    }
    loc = OnePiece(ELF_LOC_CONST, static_cast<U32>(v));
  } else {
    loc = OnePiece(ELF_LOC_MEM, address);
  }
  const QString typeName = type.GetTypeName();
  const SYM_INFO info{loc, static_cast<U32>(std::max(target.GetSize(), 0)), target.IsSigned(), 0};
  CSymbol& result = Result();
  // The pointer gets its target here, as a child placed by the pointer's own value, so it can be
  // dereferenced or subscripted afterwards.
  if (target.IsPointer()) {
    result = CSymbol(0, value.GetName(), typeName, info, nullptr);
    const QString childType = CTypeDesc::GetTargetTypeName(typeName);
    // One declarator means that the target is the named type itself: "Foo*" takes the size of Foo,
    // from the store if it is known there. With more, as in "Foo**", the target is itself a
    // pointer of 4 bytes.
    const ELF_SYM_HANDLE h = target.GetDeclarators().size() == 1 ? FirstTypeNamed(target.GetBaseName()) : 0;
    const I32 baseSize = target.GetDeclarators().size() == 1 ? target.GetBaseTypeSize() : 4;
    const U32 size = h ? AskStore(ElfApi::GetSymSize, h) : static_cast<U32>(std::max(baseSize, 0));
    const SYM_INFO childInfo{OnePiece(ELF_LOC_PARENT_VALUE, 0), size, CTypeDesc(childType).IsSigned(), 0};
    result.SetFirstChild(CSymbol(h, QStringLiteral("[0]"), childType, childInfo, nullptr));
    return 0;
  }
  if (target.IsArray()) {
    result = CSymbol(target, loc);
    return 0;
  }
  // Only plain base types are left; a type without a known base, or with other declarators, cannot
  // be cast to.
  if (target.GetBaseType() == -1 || !target.GetDeclarators().isEmpty())
    return OP_UNKNOWN_ERROR;
  result = CSymbol(0, value.GetName(), typeName, info, nullptr);
  result.SetData(value.GetData());
  return 0;
}

// Builds the full name of the symbol wanted and takes the first whose qualified name is exactly
// that. With the unit main.c on the left and counter on the right it looks for "main.c::counter".
I32 COperator::EvalFileScope()
{
  CSymbol& left = LeftOperand();
  CSymbol& right = RightOperand();
  if (!IsValidLeftOperand(OP_FILE_SCOPE) || !IsValidRightOperand(OP_FILE_SCOPE, right))
    return OP_INVALID_TYPE;
  const ELF_SYM_HANDLE scope = FindScope(left);
  const QString name = right.GetName();
  QString qualified;
  // Without a scope in the store, the left text itself is taken as a file name.
  if (!scope || AskStore(ElfApi::GetSymTag, scope) == ElfApi::kTagCompileUnit)
    qualified = GetFileName(scope ? AskStore(ElfApi::GetSymName, scope, 0) : left.GetName());
  else
    qualified = AskStore(ElfApi::GetSymName, scope, 1);
  qualified += QStringLiteral("::") + name;
  CSymbol& result = Result();
  // Stays the empty symbol when nothing matches; that is no error code here.
  result = CSymbol();
  for (ELF_SYM_HANDLE h : AskStore(ElfApi::FindSymsByName, name, true, true, true, true, true)) {
    if (AskStore(ElfApi::GetSymName, h, 1) == qualified) {
      result = CSymbol(h, ~U64(0), 0);
      break;
    }
  }
  result.SetUserValue(1);
  return 0;
}
