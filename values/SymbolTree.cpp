// The member tree of a symbol value: children made on demand from the store
// or from the parent's own data, member lookup, parents, names and the
// expression text of every node.
#include "values/Symbol.h"

#include "core/PrefValues.h"
#include "symbols/elf/ElfEntry.h"
#include "symbols/store/ElfApi.h"
#include "values/StoreQuery.h"
#include "values/SymbolTags.h"

namespace {

// MakeChild gives this name to base-class groups, and BuildExpression and GetKindChar recognise
// the groups by it, so it is a marker as well as a text.
const QString kInheritedMembers = QStringLiteral("<inherited members>");
// Deeper parent chains are cut: the expression is then the plain name.
const int kMaxExpressionDepth = 20;

ELF_SYM_LOC OnePiece(U32 kind, I32 offset)
{
  ELF_SYM_LOC loc{};
  loc.count = 1;
  loc.pieces[0].kind = kind;
  loc.pieces[0].offset = offset;
  return loc;
}

// Gives the base-class lookup the form of a function that AskStore can call with a type and an
// index, like the ElfApi ones.
ELF_SYM_HANDLE BaseClassOf(ELF_SYM_HANDLE type, U32 i)
{
  return ELF_NavigateDie(ELF_GetBaseClass, type, i);
}

}  // namespace

// Child 0 is preferred, else the first child the container lists. MakeChild uses it as the model
// for further elements or targets.
const CSymbol* CSymbol::FirstCachedChild() const
{
  if (m_Children.isEmpty())
    return nullptr;
  auto zero = m_Children.constFind(0);
  return zero != m_Children.constEnd() ? &zero.value() : &m_Children.constBegin().value();
}

CSymbol& CSymbol::GetChild(int index)
{
  // Pointers skip the range check, since p[5] and p[-1] are valid targets although the pointer has
  // no such members.
  if ((index < 0 || index >= m_MemberCount + m_BaseCount) && !IsPointer())
    return Empty();
  auto cached = m_Children.find(index);
  if (cached != m_Children.end())
    return cached.value();
  CSymbol* made = nullptr;
  if (!MakeChild(index, &made))
    return Empty();
  return *made;
}

// Builds child i by the first case that fits: array element, struct or
// class member or base-class group, union member, pointer target.
bool CSymbol::MakeChild(int i, CSymbol** made)
{
  QString name, typeName;
  // Elements and pointer targets after the first take its handle, size and
  // signedness; of the same type name, its whole type, as the store would
  // answer the same again.
  const CSymbol* first = FirstCachedChild();
  const bool array = m_ArrayInfo.elementCount > 0;
  const bool aggregate = m_Kind == SYM_KIND_STRUCT || m_Kind == SYM_KIND_CLASS || m_Kind == SYM_KIND_UNION;
  // A target is what remains when the symbol is neither an array nor an aggregate, so the three
  // cases exclude each other.
  const bool target = !array && !aggregate && (IsPointer() || IsReference());
  if (array) {
    name = GetElementIndexText(i);
    // Children of an array are its flat elements, not its rows: "int[3][4]" gives "int". Without a
    // bracket indexOf returns -1, and left(-1) keeps the whole name.
    typeName = m_TypeName.left(m_TypeName.indexOf(QLatin1Char('[')));
  } else if (target) {
    name = QStringLiteral("[%1]").arg(i);
    typeName = CTypeDesc::GetTargetTypeName(m_TypeName);
  }
  if ((array || target) && first && first->m_TypeName == typeName) {
    const U32 size = first->GetSize();
    CSymbol& stored = m_Children[i];
    stored.TakeTypeOf(*first);
    stored.m_Name = name;
    stored.m_Index = array ? i : 0;
    // An element's offset counts from where the parent lies, a target's from the address the
    // parent holds. The product is formed unsigned so that it wraps: index 3 of 4-byte items gives
    // 12, index -1 gives 0xFFFFFFFC, which becomes -4.
    stored.m_Location = OnePiece(array ? ELF_LOC_PARENT_LOC : ELF_LOC_PARENT_VALUE,
                                 static_cast<I32>(static_cast<U32>(i) * size));
    stored.m_Parent = this;
    *made = &stored;
    return true;
  }

  // The type is asked for only where it is used: for the members of an aggregate, and for an
  // element or target while no cached sibling can supply its handle.
  const ELF_SYM_HANDLE t = m_Handle && (aggregate || !first) ? AskStore(ElfApi::GetTypeSym, m_Handle, true) : 0;
  ELF_SYM_HANDLE handle = 0;
  SYM_INFO info{};
  info.index = static_cast<U32>(i);
  if (array || target) {
    if (first) {
      handle = first->m_Handle;
      info.size = first->GetSize();
      info.isSigned = first->m_Signed != 0;
    } else {
      // The first element or target takes its handle from the type of the parent's type. The size
      // must be known before the location below, because it scales the offset.
      handle = AskStore(ElfApi::GetTypeSym, t, false);
      info.size = AskStore(ElfApi::GetSymSize, handle);
      info.isSigned = AskStore(ElfApi::IsSignedType, handle);
    }
    info.location = OnePiece(array ? ELF_LOC_PARENT_LOC : ELF_LOC_PARENT_VALUE,
                             static_cast<I32>(static_cast<U32>(i) * info.size));
    if (target)
      info.index = 0;
  } else if (aggregate) {
    // Indexes run over the members first and the base classes after them: with 3 members and 1
    // base class, index 3 is the base-class group. GetMember relies on the same numbering.
    if (i < m_MemberCount) {
      handle = AskStore(ElfApi::GetMember, t, static_cast<U32>(i));
      name = AskStore(ElfApi::GetSymName, handle, 0);
      typeName = AskStore(ElfApi::GetTypeName, handle);
    } else if (m_Kind != SYM_KIND_UNION) {
      handle = AskStore(BaseClassOf, t, static_cast<U32>(i - m_MemberCount));
      name = kInheritedMembers;
      typeName = AskStore(ElfApi::GetTypeName, handle);
    }
    info.size = AskStore(ElfApi::GetSymSize, handle);
    info.isSigned = AskStore(ElfApi::IsSignedType, handle);
    // Members of a union all start where the union starts, so the store is not asked for their
    // location.
    info.location = m_Kind == SYM_KIND_UNION ? OnePiece(ELF_LOC_PARENT_LOC, 0)
                                             : AskStore(ElfApi::GetSymLoc, handle, I64(-1));
  } else {
    return false;
  }
  // An unnamed member is kept as long as it has a type name. With both empty nothing enters the
  // cache, and GetChild returns Empty().
  if (name.isEmpty() && typeName.isEmpty())
    return false;
  const CSymbol child(handle, name, typeName, info, this);
  CSymbol& stored = m_Children[i];
  stored.CopyFrom(child);
  // The stored child carries the serial of the temporary it was made from, which is the number
  // FindBySerial compares.
  stored.m_Serial = child.m_Serial;
  stored.m_Parent = this;
  *made = &stored;
  return true;
}

// Looks the name up in the symbol's own handle, then in its type, and for a pointer or reference
// in the type it refers to. The last case takes the member from child 0, the target, which is
// created even when the name is then not found.
CSymbol& CSymbol::GetMember(const QString& name)
{
  if (name.isEmpty())
    return Empty();
  // In the type itself, then one level into its base classes.
  auto inType = [&](ELF_SYM_HANDLE type, CSymbol& owner) -> CSymbol* {
    const I32 k = AskStore(ElfApi::GetMemberIndex, type, name);
    if (k >= 0)
      return &owner.GetChild(k);
    const ElfApi::BaseMemberIndex b = AskStore(ElfApi::GetBaseMemberIndex, type, name);
    // Base classes are numbered after the members, as in MakeChild; the first GetChild returns the
    // group and the second the member in it.
    if (b.base >= 0 && b.member >= 0)
      return &owner.GetChild(owner.m_MemberCount + b.base).GetChild(b.member);
    return nullptr;
  };
  if (CSymbol* found = inType(m_Handle, *this))
    return *found;
  const ELF_SYM_HANDLE t = AskStore(ElfApi::GetTypeSym, m_Handle, false);
  if (!t)
    return Empty();
  if (CSymbol* found = inType(t, *this))
    return *found;
  const U32 tag = AskStore(ElfApi::GetSymTag, t);
  if (tag == kTagReferenceType || tag == kTagPointerType) {
    const ELF_SYM_HANDLE target = AskStore(ElfApi::GetTypeSym, t, false);
    if (CSymbol* found = inType(target, GetChild(0)))
      return *found;
  }
  return Empty();
}

// Searches the direct children first and then each subtree. It looks only at children already
// made, so a node that was never opened is not found.
CSymbol& CSymbol::FindBySerial(U32 serial)
{
  for (auto it = m_Children.begin(); it != m_Children.end(); ++it)
    if (it.value().m_Serial == serial)
      return it.value();
  for (auto it = m_Children.begin(); it != m_Children.end(); ++it) {
    CSymbol& found = it.value().FindBySerial(serial);
    // Empty name and type name together mark the "not found" answer of the recursion.
    if (!found.m_Name.isEmpty() || !found.m_TypeName.isEmpty())
      return found;
  }
  return Empty();
}

CSymbol* CSymbol::GetParent(bool ignoreRootFlag) const
{
  // The root flag ends the walk upwards for names and expressions. EvalDataLoc ignores it, since a
  // location relative to the parent still needs that parent.
  if (m_RootFlag && !ignoreRootFlag)
    return nullptr;
  // The kept copy of the parent goes before the pointer, unless the copy is this very node, which
  // would make it its own parent.
  if (!m_ParentCopy.isEmpty() && &m_ParentCopy.first() != this)
    return &m_ParentCopy.first();
  return m_Parent;
}

CSymbol* CSymbol::GetRoot() const
{
  CSymbol* s = const_cast<CSymbol*>(this);
  // The test against s ends the loop if a node should name itself as its parent.
  for (CSymbol* p = s->GetParent(false); p && p != s; p = s->GetParent(false))
    s = p;
  return s;
}

bool CSymbol::HasParent() const
{
  return GetParent(false) != nullptr;
}

QString CSymbol::GetName() const
{
  if (!m_Name.isEmpty() || !HasParent())
    return m_Name;
  // An unnamed child is numbered among its unnamed siblings, so the second one reads
  // "<<anonymous>_1>". An unnamed root keeps its empty name.
  return QStringLiteral("<<anonymous>_%1>").arg(GetAnonymousIndex());
}

// The unnamed siblings before this one.
int CSymbol::GetAnonymousIndex() const
{
  CSymbol* parent = GetParent(false);
  if (!parent)
    return 0;
  const I32 limit = static_cast<I32>(GetPrefValue(PREF_MAX_SYMBOL_MEMBERS));
  int count = 0;
  for (int k = 0; k < m_Index; ++k) {
    // This makes the earlier siblings if they are not cached yet, which can cost store queries;
    // the walk therefore ends at the first named sibling past the limit.
    const CSymbol& sibling = parent->GetChild(k);
    if (sibling.m_Name.isEmpty())
      ++count;
    else if (k > limit)
      break;
  }
  return count;
}

// Splits the flat index in row-major order. With dimensions [2][3][4], index 23 gives 23 / 12 = 1,
// then 23 / 4 = 5 and 5 % 3 = 2, then 23 % 4 = 3, so "[1][2][3]".
QString CSymbol::GetElementIndexText(int index) const
{
  const U32 dims = std::min(m_ArrayInfo.dimensionCount, ELF_MAX_ARRAY_DIMENSIONS);
  if (dims == 0)
    return QString();
  QString text;
  const U64 flat = static_cast<U32>(index);
  for (U32 d = 0; d < dims; ++d) {
    U64 below = 1;
    // An unknown dimension counts as 1 here, which keeps the divisor from becoming zero.
    for (U32 k = d + 1; k < dims; ++k)
      below *= m_ArrayInfo.dimensions[k] ? m_ArrayInfo.dimensions[k] : 1;
    U64 at = flat / below;
    // A dimension of unknown size (0) keeps its index unreduced.
    if (m_ArrayInfo.dimensions[d])
      at %= m_ArrayInfo.dimensions[d];
    text += QStringLiteral("[%1]").arg(at);
  }
  return text;
}

QString CSymbol::GetExpression()
{
  if (m_Expression.isEmpty()) {
    bool cut = false;
    m_Expression = BuildExpression(0, &cut);
  }
  return m_Expression;
}

// A parent's expression is kept when its chain was not cut by the depth limit.
QString CSymbol::BuildExpression(int depth, bool* cut)
{
  const QString n = GetName();
  // The flag travels back through the callers, so that no parent in between stores a text that
  // begins in the middle of its chain.
  if (depth > kMaxExpressionDepth) {
    *cut = true;
    return n;
  }
  CSymbol* p = GetParent(false);
  // The base-class group is no part of an expression: an inherited member x of obj reads "obj.x".
  if (p && p->m_Name == kInheritedMembers)
    p = p->GetParent(false);
  if (!p) {
    if (n.isEmpty())
      return n;
    // A root name that the store knows more than once is qualified with its scope, so that the
    // expression tells the symbols apart.
    const ELF_SYM_LIST same = AskStore(ElfApi::FindSymsByName, n, true, false, false, false, false);
    if (same.size() > 1)
      return AskStore(ElfApi::GetScopeName, m_Handle) + QStringLiteral("::") + n;
    return n;
  }
  auto expr = [depth, cut](CSymbol* s) {
    if (!s->m_Expression.isEmpty())
      return s->m_Expression;
    bool parentCut = false;
    const QString text = s->BuildExpression(depth + 1, &parentCut);
    if (parentCut)
      *cut = true;
    else
      s->m_Expression = text;
    return text;
  };
  CSymbol* q = p->GetParent(false);
  // A member of *q reads «q->m»; an element or target never follows "->"
  // («pp[0][0]»), and only the target «[0]» is *q (a member of q[5] reads «q[5].m»).
  const bool member = !n.startsWith(QLatin1Char('['));
  const bool targetZero = !p->m_Name.startsWith(QLatin1Char('[')) || p->m_Name == QLatin1String("[0]");
  if (q && member && targetZero && q->IsPointer())
    return expr(q) + QStringLiteral("->") + n;
  if (q && member && q->IsReference())
    return expr(q) + QLatin1Char('.') + n;
  const bool pointer = p->IsPointer();
  // The name of an element or target already brings its brackets, so it is appended without a
  // separator: "a" and "[2]" give "a[2]".
  if ((pointer || p->IsReference() || p->m_ArrayInfo.elementCount > 0) && n.contains(QLatin1Char('[')))
    return expr(p) + n;
  if (pointer)
    return expr(p) + QStringLiteral("->") + n;
  return expr(p) + QLatin1Char('.') + n;
}

bool CSymbol::IsRootVariable() const
{
  return (!m_Name.isEmpty() || !m_TypeName.isEmpty()) && !HasParent() && !AskStore(ElfApi::IsFunction, m_Handle);
}

// True when any parent on the way up is a pointer, so a member of a struct behind a pointer counts
// too. A parent with the root flag is itself still tested, but nothing above it.
bool CSymbol::IsPointerTarget() const
{
  if (m_RootFlag)
    return false;
  const CSymbol* s = this;
  for (const CSymbol* p = s->GetParent(false); p && p != s; p = p->GetParent(false)) {
    if (p->IsPointer())
      return true;
    if (p->m_RootFlag)
      break;
    s = p;
  }
  return false;
}

// The order decides where several kinds fit: a constant that has a parent is 'm', not 'c'. The
// result 0 means the symbol has no kind to show.
char CSymbol::GetKindChar() const
{
  if (GetName().isEmpty() || m_TypeName.isEmpty())
    return 0;
  if (m_Name == kInheritedMembers)
    return 'i';
  if (AskStore(ElfApi::IsFunction, m_Handle))
    return 'f';
  if (HasParent())
    return 'm';
  if (IsConstant())
    return 'c';
  if (!IsRootVariable())
    return 0;
  return IsLocal() ? 'l' : 'g';
}

QString CSymbol::GetAccessText() const
{
  return ElfApi::GetAccessText(static_cast<int>(AskStore(ElfApi::GetSymAccess, m_Handle)));
}

QString CSymbol::GetScopeName() const
{
  return AskStore(ElfApi::GetScopeName, m_Handle);
}
