// Construction, copies and the type setup of symbol values.
#include "values/Symbol.h"

#include "core/BaseTypes.h"
#include "core/PrefValues.h"
#include "core/TypeNames.h"
#include "symbols/elf/ElfEntry.h"
#include "symbols/store/ElfApi.h"
#include "values/StoreQuery.h"
#include "values/SymbolTags.h"

#include <algorithm>
#include <cstring>

namespace {

// Upper bound on the member preference, whatever the user enters; it limits array elements,
// members and enumerators alike.
const U32 kMaxMemberPref = 100000;

U64 g_serialCounter = 0;

// The found flag tells a missing attribute from one whose stored value is 0.
U64 AttrValue(ELF_SYM_HANDLE handle, U16 attribute, bool* found)
{
  U32 has = 0;
  const U64 value = ELF_GetAttrValue(ELF_GetSymDie(handle), attribute, &has);
  *found = has != 0;
  return value;
}

U32 BitSizeOf(ELF_SYM_HANDLE handle)
{
  bool found = false;
  return static_cast<U32>(AttrValue(handle, kAttrBitSize, &found));
}

U32 BitOffsetOf(ELF_SYM_HANDLE handle)
{
  ELF_ENTRY* entry = ELF_GetSymDie(handle);
  return entry ? ELF_GetBitOffset(entry) : 0;
}

bool IsWordChar(QChar c)
{
  return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// «int [ 4 ]» becomes «int[4]»; the blank of «unsigned char» stays, or the
// name would read as another type.
QString WithoutBlanksBetweenMarks(const QString& text)
{
  // After simplified() there are no outer blanks and no double ones, so looking at one neighbour
  // on each side of a blank is enough.
  const QString t = text.simplified();
  QString out;
  for (int i = 0; i < t.size(); ++i) {
    if (t[i] == QLatin1Char(' ') && !(i > 0 && i + 1 < t.size() && IsWordChar(t[i - 1]) && IsWordChar(t[i + 1])))
      continue;
    out += t[i];
  }
  return out;
}

// A negative count becomes 0. As a function of its own it can go through AskStore, with both store
// calls under one lock.
I32 MemberCountOf(ELF_SYM_HANDLE type)
{
  return std::max(ELF_GetMemberCount(ELF_GetSymDie(type), 0), 0);
}

}  // namespace

// Counts up before use, so the first serial is 1. Only the low 32 bits are kept.
U32 CSymbol::DrawSerial()
{
  return static_cast<U32>(++g_serialCounter);
}

I32 CSymbol::MaxMembers()
{
  // The lower bound is applied while the value is still signed: -1 becomes 0, whereas converted to
  // unsigned first it would end up as 100000. A preference of 250000 gives 100000.
  return static_cast<I32>(std::min<U64>(std::max<I64>(GetPrefValue(PREF_MAX_SYMBOL_MEMBERS), 0), kMaxMemberPref));
}

CSymbol::CSymbol() : m_Serial(DrawSerial()) {}

// Asks the store for everything the main constructor needs, one question at a time, and passes no
// parent, so the symbol starts as a root.
CSymbol::CSymbol(ELF_SYM_HANDLE handle, U64 pc, U32 index)
    : CSymbol(handle, AskStore(ElfApi::GetSymName, handle, 0), AskStore(ElfApi::GetTypeName, handle),
              SYM_INFO{AskStore(ElfApi::GetSymLoc, handle, static_cast<I64>(pc)), AskStore(ElfApi::GetSymSize, handle),
                       AskStore(ElfApi::IsSignedType, handle), index},
              nullptr)
{
}

// The steps in the body depend on their order: bit size and offset come first, then SetUpType
// settles the kind and the final size, and only then can the bit-field be moved. The parent is
// kept as a plain pointer and is not owned.
CSymbol::CSymbol(ELF_SYM_HANDLE handle, const QString& name, const QString& typeName, const SYM_INFO& info,
                 CSymbol* parent)
    : m_Location(info.location), m_TypeDesc(typeName), m_TypeName(typeName), m_Size(info.size),
      m_Signed(info.isSigned ? 1 : 0), m_Index(static_cast<I32>(info.index)), m_Parent(parent),
      m_Handle(handle), m_Name(name)
{
  // Without a debug entry both bit values stay 0, which the class takes as not being a bit-field.
  if (ELF_GetSymDie(handle)) {
    m_BitSize = AskStore(BitSizeOf, handle);
    m_BitOffset = AskStore(BitOffsetOf, handle);
  }
  m_ConstData = ReadConstValue(handle);
  m_Serial = DrawSerial();
  SetUpType();
  // Must follow SetUpType, because the storage unit is m_Size bytes wide and SetUpType may still
  // change that size.
  MoveBitFieldIntoUnit();
}

CSymbol::CSymbol(const QString& name, U32 baseTypeId, const ELF_SYM_LOC& location)
    : m_Location(location), m_TypeDesc(baseTypeId), m_Kind(baseTypeId), m_Serial(DrawSerial()), m_Name(name),
      m_Expression(name)
{
  // Caps the id before it becomes an int: 0xFFFFFFFF turns into 65535 rather than into -1.
  const int id = static_cast<int>(std::min<U32>(baseTypeId, 0xFFFF));
  m_TypeName = QString::fromLatin1(GetBaseTypeName(id));
  m_Size = static_cast<U32>(::GetBaseTypeSize(id));
  switch (baseTypeId) {
  case BASE_TYPE_RAW:
  case BASE_TYPE_UINT:
  case BASE_TYPE_ULONGLONG:
  case BASE_TYPE_POINTER:
  case BASE_TYPE_ULONG:
  case BASE_TYPE_USHORT:
  case BASE_TYPE_UCHAR:
    m_Signed = 0;
    break;
  default:
    m_Signed = 1;
    break;
  }
  // The single member is the target that the pointer or reference leads to.
  if (baseTypeId == SYM_KIND_POINTER || baseTypeId == SYM_KIND_REFERENCE)
    m_MemberCount = 1;
}

CSymbol::CSymbol(const CTypeDesc& type, const ELF_SYM_LOC& location) : m_Serial(DrawSerial())
{
  if (!type.IsArray())
    return;
  m_Location = location;
  // The number itself becomes the address: casting the constant 0x20000000 puts element 0 at
  // 0x20000000. The value is cut to 32 bits.
  if (m_Location.count == 1 && m_Location.pieces[0].kind == ELF_LOC_CONST) {
    m_Location.pieces[0].kind = ELF_LOC_MEM;
    m_Location.pieces[0].address = static_cast<U32>(m_Location.pieces[0].value);
  }
  m_Name = QStringLiteral("[0]");
  m_TypeName = WithoutBlanksBetweenMarks(type.GetText());
  m_TypeDesc = CTypeDesc::FromText(m_TypeName);
  const U32 elementSize = static_cast<U32>(std::max(type.GetBaseTypeSize(), 0));
  // For int[4] with 4-byte elements this gives a total size of 16, an element size of 4 and one
  // dimension of 4.
  if (type.GetDeclarators().size() == 1) {
    m_ArrayInfo.totalSize = static_cast<U32>(type.GetSize());
    m_ArrayInfo.elementSize = elementSize;
    m_ArrayInfo.elementCount = type.GetElementCount();
    m_ArrayInfo.dimensionCount = 1;
    m_ArrayInfo.dimensions[0] = type.GetElementCount();
  }
  // Only the count of elements to show is capped; totalSize and the dimension keep the real
  // extent, so GetSize still answers for the whole array.
  m_ArrayInfo.elementCount = std::min(m_ArrayInfo.elementCount, static_cast<U32>(MaxMembers()));
  m_MemberCount = static_cast<I32>(m_ArrayInfo.elementCount);
  m_Kind = SYM_KIND_ARRAY;
  m_Size = 4;
  // Element 0 at once: it names the element type for every further element.
  const ELF_SYM_LIST types = AskStore(ElfApi::FindSymsByName, type.GetBaseName(), false, false, true, false, false);
  // When the store knows no type of that name the handle is 0, and the element's sign, kind and
  // layout come from the type text alone.
  const ELF_SYM_HANDLE element = types.isEmpty() ? 0 : types.first();
  const bool isSigned = element ? AskStore(ElfApi::IsSignedType, element) : CTypeDesc(type.GetBaseName()).IsSigned();
  SetFirstChild(CSymbol(element, QStringLiteral("[0]"), type.GetBaseName(),
                        SYM_INFO{m_Location, elementSize, isSigned, 0}, this));
}

// The QObject base is built anew, since a QObject cannot be copied. Inserting the children one by
// one runs this constructor for each of them, which copies the tree down to its leaves.
CSymbol::CSymbol(const CSymbol& other) : QObject()
{
  CopyFrom(other);
  m_Serial = other.m_Serial;
  for (auto it = other.m_Children.constBegin(); it != other.m_Children.constEnd(); ++it)
    m_Children.insert(it.key(), it.value());
  // The copied children still point to the other symbol as their parent, so this has to come after
  // the loop.
  AdoptChildren();
}

CSymbol& CSymbol::operator=(const CSymbol& other)
{
  if (this == &other)
    return *this;
  // other may live in this symbol's own tree: copy it out first.
  CSymbol copy(other);
  CopyFrom(copy);
  m_Serial = copy.m_Serial;
  // The old children go into the local copy and die with it on return; references to them are
  // invalid afterwards.
  m_Children.swap(copy.m_Children);
  // Without this the children would keep pointing to the local copy, which is about to be
  // destroyed.
  AdoptChildren();
  return *this;
}

CSymbol::~CSymbol() = default;

// Copies each field except the serial and the children, which the callers handle themselves. A new
// field must be added here or copies will lose it. The parent pointer is copied as it is, so the
// copy names the same parent.
void CSymbol::CopyFrom(const CSymbol& other)
{
  m_Location = other.m_Location;
  m_TypeDesc = other.m_TypeDesc;
  m_Kind = other.m_Kind;
  m_TypeName = other.m_TypeName;
  m_Size = other.m_Size;
  m_BitSize = other.m_BitSize;
  m_BitOffset = other.m_BitOffset;
  m_Signed = other.m_Signed;
  m_ArrayInfo = other.m_ArrayInfo;
  m_Index = other.m_Index;
  m_MemberCount = other.m_MemberCount;
  m_BaseCount = other.m_BaseCount;
  m_RootFlag = other.m_RootFlag;
  m_BaseClassNames = other.m_BaseClassNames;
  m_ParentCopy = other.m_ParentCopy;
  m_Parent = other.m_Parent;
  m_Data = other.m_Data;
  m_ConstData = other.m_ConstData;
  m_TextData = other.m_TextData;
  m_TextRead = other.m_TextRead;
  m_Enumerators = other.m_Enumerators;
  m_UserValue = other.m_UserValue;
  m_Handle = other.m_Handle;
  m_Name = other.m_Name;
  m_Expression = other.m_Expression;
}

// The fields that the type setup derives from the handle, from a sibling
// of the same handle.
void CSymbol::TakeTypeOf(const CSymbol& model)
{
  // Name, location, index, parent and read data are left alone, since they differ between
  // siblings.
  m_TypeDesc = model.m_TypeDesc;
  m_Kind = model.m_Kind;
  m_TypeName = model.m_TypeName;
  m_Size = model.m_Size;
  m_BitSize = model.m_BitSize;
  m_BitOffset = model.m_BitOffset;
  m_Signed = model.m_Signed;
  m_ArrayInfo = model.m_ArrayInfo;
  m_MemberCount = model.m_MemberCount;
  m_BaseCount = model.m_BaseCount;
  m_BaseClassNames = model.m_BaseClassNames;
  m_ConstData = model.m_ConstData;
  m_Enumerators = model.m_Enumerators;
  m_Handle = model.m_Handle;
}

// One level is enough: deeper symbols already point to their parents inside this hash, set when
// each child was itself copied.
void CSymbol::AdoptChildren()
{
  for (auto it = m_Children.begin(); it != m_Children.end(); ++it)
    it.value().m_Parent = this;
}

CSymbol& CSymbol::Empty()
{
  static CSymbol empty;
  // A caller that changed it must not change what the next lookup returns.
  if (!empty.m_Name.isEmpty() || !empty.m_TypeName.isEmpty() || empty.m_Location.count != 0 ||
      !empty.m_Children.isEmpty() || empty.m_Parent || !empty.m_ParentCopy.isEmpty() || empty.m_Handle ||
      empty.m_Kind || empty.m_Size || empty.m_MemberCount || empty.m_BaseCount || empty.m_ArrayInfo.elementCount ||
      !empty.m_Data.isEmpty() || !empty.m_ConstData.isEmpty()) {
    // The serial is put back afterwards, so the shared symbol keeps its identity although the
    // fresh one drew a new number.
    const U32 serial = empty.m_Serial;
    CSymbol pristine;
    empty.CopyFrom(pristine);
    // Needed separately, because CopyFrom does not touch the children.
    empty.m_Children.clear();
    empty.m_Serial = serial;
  }
  return empty;
}

QString CSymbol::GetTypeName() const
{
  if (m_BitSize == 0)
    return m_TypeName;
  // A field of 5 bits at offset 3 reads [7:3]. The sum is made in 64 bits so that it cannot wrap.
  return m_TypeName + QStringLiteral("[%1:%2]").arg(U64(m_BitOffset) + m_BitSize - 1).arg(m_BitOffset);
}

U32 CSymbol::GetSize() const
{
  // The total size is tested too, so an array whose element count was capped to 0 still reports
  // its full size.
  return m_ArrayInfo.elementCount > 0 || m_ArrayInfo.totalSize > 0 ? m_ArrayInfo.totalSize : m_Size;
}

// A handle tagged as a pointer type gets kind 128 from the type setup, so
// the store is asked only for a symbol that has no kind.
bool CSymbol::IsPointer() const
{
  if (m_Kind != SYM_KIND_NONE)
    return m_Kind == SYM_KIND_POINTER;
  return m_Handle && AskStore(ElfApi::GetSymTag, m_Handle) == kTagPointerType;
}

bool CSymbol::IsReference() const
{
  if (m_Kind != SYM_KIND_NONE)
    return m_Kind == SYM_KIND_REFERENCE;
  return m_Handle && AskStore(ElfApi::GetSymTag, m_Handle) == kTagReferenceType;
}

void CSymbol::SetName(const QString& name)
{
  m_Name = name;
  // The cached expression was built from the old name.
  m_Expression.clear();
}

void CSymbol::SetParent(const CSymbol& p)
{
  // p may be this symbol's own parent copy: copy it before the list changes.
  QList<CSymbol> copy;
  // A parent with neither name nor type name leaves the list empty, which means no parent at all.
  if (!p.m_Name.isEmpty() || !p.m_TypeName.isEmpty())
    copy.append(p);
  m_Parent = nullptr;
  m_ParentCopy = copy;
  m_Expression.clear();
}

// The cached children were made for the old layout and are dropped. The element count is taken as
// given, without the MaxMembers cap.
void CSymbol::SetArrayLayout(const QString& typeName, const ELF_ARRAY_INFO& info)
{
  m_TypeName = typeName;
  m_TypeDesc = CTypeDesc::FromText(typeName);
  m_ArrayInfo = info;
  m_MemberCount = static_cast<I32>(info.elementCount);
  m_Children.clear();
  m_Expression.clear();
}

// Unlike SetParent, this leaves the cached expression in place.
void CSymbol::Unlink()
{
  m_Parent = nullptr;
  m_ParentCopy.clear();
}

void CSymbol::SetFirstChild(const CSymbol& child)
{
  // The child may be one of this symbol's own children, and the access by key below may insert and
  // rearrange the hash.
  CSymbol copy(child);
  CSymbol& stored = m_Children[0];
  stored = copy;
  // The assignment brought along the child's former parent, so the pointer is set after it.
  stored.m_Parent = this;
}

QByteArray CSymbol::ReadConstValue(ELF_SYM_HANDLE handle)
{
  if (!handle)
    return QByteArray();
  // Counts and locks by hand instead of through AskStore: one lock covers the lookup and the
  // copying of the block, so the block pointer is never used outside it.
  CountStoreQuery();
  SymbolStoreLocker lock;
  ELF_ENTRY* entry = ELF_GetSymDie(handle);
  if (!entry)
    return QByteArray();
  const U8* block = nullptr;
  const U32 size = ELF_GetConstValueBlock(entry, &block);
  if (size > 0 && block)
    return QByteArray(reinterpret_cast<const char*>(block), static_cast<int>(size));
  U32 found = 0;
  const U64 value = ELF_GetAttrValue(entry, kAttrConstValue, &found);
  // A missing attribute gives no bytes, while a constant 0 gives four zero bytes; IsConstant
  // relies on that difference.
  if (!found)
    return QByteArray();
  // Keeps the low 32 bits, lowest byte first on any host: 0x12345678 is stored as 78 56 34 12.
  const U32 low = static_cast<U32>(value);
  const char bytes[4] = {char(low & 0xFF), char(low >> 8 & 0xFF), char(low >> 16 & 0xFF), char(low >> 24 & 0xFF)};
  return QByteArray(bytes, 4);
}

// A constant location counts only when it is not mixed with other kinds of pieces; otherwise
// constant data from the debug entry decides.
bool CSymbol::IsConstant() const
{
  if (m_Location.count > 0 && m_Location.pieces[0].kind == ELF_LOC_CONST && !ELF_IsMixedLoc(&m_Location))
    return true;
  return !m_ConstData.isEmpty();
}

// Decided by the root, so a member or element is local when its outermost symbol is. The name this
// counts as local without asking the store.
bool CSymbol::IsLocal() const
{
  const CSymbol* root = GetRoot();
  if (!root)
    return false;
  return root->m_Name == QLatin1String("this") || AskStore(ElfApi::IsLocal, root->m_Handle);
}

// The type's own kind, counts and layout, from the type entry behind the
// handle (through typedefs and qualifiers).
void CSymbol::SetUpType()
{
  const ELF_SYM_HANDLE t = m_Handle ? AskStore(ElfApi::GetTypeSym, m_Handle, true) : 0;
  const U32 tag = m_Handle ? AskStore(ElfApi::GetSymTag, t) : 0;
  // Without a handle the type text is the only source, so it takes the same path as a base type.
  if (!m_Handle || tag == kTagBaseType) {
    const QString name = m_Handle ? AskStore(ElfApi::GetSymName, t, 0) : m_TypeName;
    m_Kind = static_cast<U32>(GetBaseTypeId(name));
    if (m_Kind == SYM_KIND_POINTER || m_Kind == SYM_KIND_REFERENCE)
      m_MemberCount = 1;
    // A size given by the caller wins; the table fills in only a missing one.
    if (m_Size == 0)
      m_Size = static_cast<U32>(::GetBaseTypeSize(static_cast<int>(m_Kind)));
    return;
  }
  const I32 maxMembers = MaxMembers();
  switch (tag) {
  case kTagArrayType:
    m_ArrayInfo = AskStore(ElfApi::GetArrayInfo, t);
    // With a limit of 100000, an int[200000] of 4-byte elements gets 100000 members and keeps its
    // total of 800000 bytes.
    m_ArrayInfo.elementCount = std::min(m_ArrayInfo.elementCount, static_cast<U32>(maxMembers));
    m_Kind = SYM_KIND_ARRAY;
    m_Size = 4;
    m_MemberCount = static_cast<I32>(m_ArrayInfo.elementCount);
    break;
  case kTagStructureType:
  case kTagClassType:
    m_Kind = tag == kTagClassType ? SYM_KIND_CLASS : SYM_KIND_STRUCT;
    m_Size = AskStore(ElfApi::GetSymSize, t);
    m_MemberCount = std::min(AskStore(MemberCountOf, t), maxMembers);
    // No side record (-1) counts as no base class.
    m_BaseCount = std::max(AskStore(ELF_GetBaseCount, t), 0);
    m_BaseClassNames = AskStore(ElfApi::GetBaseClassNames, t);
    break;
  case kTagUnionType:
    m_Kind = SYM_KIND_UNION;
    m_Size = AskStore(ElfApi::GetSymSize, t);
    m_MemberCount = std::min(AskStore(MemberCountOf, t), maxMembers);
    break;
  case kTagEnumerationType:
    m_Kind = SYM_KIND_ENUM;
    // Sizes from 1 to 8 are kept; 0 or 12 becomes 4.
    if (m_Size == 0 || m_Size > 8)
      m_Size = 4;
    SetUpEnumerators(t);
    break;
  case kTagPointerType:
    m_Kind = SYM_KIND_POINTER;
    m_Size = 4;
    m_MemberCount = 1;
    break;
  case kTagReferenceType:
    m_Kind = SYM_KIND_REFERENCE;
    m_Size = 4;
    m_MemberCount = 1;
    break;
  case kTagSubprogram:
    m_Kind = SYM_KIND_FUNCTION;
    // Asks about the symbol's own handle, not its type entry: the size of a function is the extent
    // of its code.
    m_Size = AskStore(ElfApi::GetSymAddrRange, m_Handle).size;
    m_MemberCount = 0;
    break;
  // Other tags leave the kind at 0, so IsPointer and IsReference still ask the store for such a
  // symbol.
  default:
    break;
  }
}

// Enumerator names by value; of equal values the later name wins.
void CSymbol::SetUpEnumerators(ELF_SYM_HANDLE type)
{
  const I32 count = std::min(AskStore(MemberCountOf, type), MaxMembers());
  for (I32 i = 0; i < count; ++i) {
    const ELF_SYM_HANDLE e = AskStore(ElfApi::GetMember, type, static_cast<U32>(i));
    const QString name = AskStore(ElfApi::GetSymName, e, 0);
    const QByteArray block = ReadConstValue(e);
    // Starts at zero because a short block fills only its first bytes: the single byte 05 gives
    // key 5 on a little-endian host. Bytes past the fourth are ignored.
    U32 key = 0;
    std::memcpy(&key, block.constData(), std::min<size_t>(static_cast<size_t>(block.size()), sizeof key));
    if (!name.isEmpty())
      m_Enumerators.insert(key, name);
  }
}

// A bit-field's location names the storage unit it is read from. DWARF 5
// counts the bit offset from the start of the structure, so whole units
// move into the location's offset and every field reads its own unit.
void CSymbol::MoveBitFieldIntoUnit()
{
  const U64 unitBits = U64(m_Size) * 8;
  // Nothing moves when the field already starts in the first unit, or when the location is not a
  // single piece relative to the parent.
  if (m_BitSize == 0 || unitBits == 0 || m_BitOffset < unitBits || m_Location.count != 1 ||
      m_Location.pieces[0].kind != ELF_LOC_PARENT_LOC)
    return;
  // With a 4-byte unit and bit offset 37, one whole unit is skipped: the location moves on by 4
  // bytes and the bit offset becomes 5.
  const U64 units = m_BitOffset / unitBits;
  m_Location.pieces[0].offset += static_cast<I32>(units * m_Size);
  m_BitOffset = static_cast<U32>(m_BitOffset % unitBits);
}
