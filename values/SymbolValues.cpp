// Where a symbol's value lives for the selected call stack frame, reading
// the value bytes, and the bytes as numbers.
#include "values/Symbol.h"

#include "core/BaseTypes.h"

#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/store/ElfApi.h"
#include "values/CallFrame.h"
#include "values/CallStack.h"
#include "values/EntryArguments.h"
#include "values/StoreQuery.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {

constexpr U32 kMaxScalarSize = 8;
constexpr int kMaxSnapshotRead = 1000;
// Returned by GetAddress for a value that is not in memory. Read as signed it is negative, which
// is how ReadData keeps it away from the snapshot.
constexpr U64 kNoAddress = ~U64(0);

// Copies up to 8 bytes into a zeroed number, so shorter values are zero-extended: 34 12 gives
// 0x1234. The caller must make sure that size bytes are there, and the copy relies on a
// little-endian host.
U64 LittleEndian(const QByteArray& bytes, int size)
{
  U64 value = 0;
  std::memcpy(&value, bytes.constData(), static_cast<size_t>(std::min(size, 8)));
  return value;
}

U64 SignExtend(U64 value, U32 bits)
{
  // A width of 0 or of 64 and more has nothing to extend, and the shifts below would be undefined
  // for it.
  if (bits == 0 || bits >= 64)
    return value;
  const U64 sign = U64(1) << (bits - 1);
  value &= (sign << 1) - 1;
  // Flipping the sign bit and subtracting it extends the field: 55 in 6 bits has the sign 32, 55 ^
  // 32 is 23, and 23 - 32 is -9.
  return (value ^ sign) - sign;
}

ELF_SYM_LOC MemoryLoc(U64 address)
{
  ELF_SYM_LOC loc{};
  loc.count = 1;
  loc.pieces[0].kind = ELF_LOC_MEM;
  loc.pieces[0].address = static_cast<U32>(address);
  return loc;
}

// The evaluator's status of a location that could not be evaluated, else 0.
int UnavailableStatusOf(const ELF_SYM_LOC& loc)
{
  for (U32 i = 0; i < loc.count && i < 2; ++i) {
    // A status of 0 is reported as -1, because 0 tells the callers that the location is available.
    if (loc.pieces[i].kind == ELF_LOC_UNAVAILABLE)
      return static_cast<int>(static_cast<I64>(loc.pieces[i].value)) ?: -1;
  }
  return 0;
}

bool IsParentRelative(const ELF_SYM_LOC& loc)
{
  return loc.count > 0 &&
         (loc.pieces[0].kind == ELF_LOC_PARENT_LOC || loc.pieces[0].kind == ELF_LOC_PARENT_VALUE);
}

// The bytes at the address in the evaluator's snapshot of ranges; null when
// no range holds them.
const U8* SnapshotBytes(const CNamedAddrRanges& context, U64 address, int size)
{
  if (context.value == 0)
    return nullptr;
  // The whole value must lie in one range; a value that runs from one range into the next is not
  // found, even if the two adjoin.
  const U64 end = address + static_cast<U64>(std::min(size, kMaxSnapshotRead));
  U64 before = 0;
  for (const CAddrRange& range : context.ranges) {
    // The bytes of the ranges lie one behind the other in list order, and value is the host
    // address of the first. With ranges 0x1000 of size 0x100 and 0x2000 of size 0x40, address
    // 0x2010 is found at 0x100 + 0x10 = 0x110.
    if (address >= range.start && end <= range.GetEnd())
      return reinterpret_cast<const U8*>(static_cast<uintptr_t>(context.value)) + before + (address - range.start);
    before += range.size;
  }
  return nullptr;
}

}  // namespace

// --- Locations ---

ELF_SYM_LOC CSymbol::GetDataLoc() const
{
  const ELF_SYM_LOC loc = EvalDataLocInFrame();
  return UnavailableStatusOf(loc) != 0 ? ELF_SYM_LOC{} : loc;
}

int CSymbol::GetUnavailableStatus() const
{
  return UnavailableStatusOf(EvalDataLocInFrame());
}

// A function is located at its start address. A local is evaluated in the frame of its function;
// other symbols, and locals whose function is in no frame, use frame 0.
ELF_SYM_LOC CSymbol::EvalDataLocInFrame() const
{
  if (m_Handle && AskStore(ElfApi::IsFunction, m_Handle))
    return MemoryLoc(AskStore(ElfApi::GetSymAddrRange, m_Handle).start);
  const CCallStack* stack = CCallStack::Instance();
  if (IsLocal()) {
    const int frame = GetFrameIndex();
    if (frame != -1)
      return EvalDataLoc(stack->GetFrame(frame, 0));
  }
  return EvalDataLoc(stack->GetFrame(0, 0));
}

int CSymbol::GetFrameIndex() const
{
  if (!IsLocal())
    return -1;
  // The enclosing function is asked of the root, since a member or element belongs to the function
  // of the variable it is part of.
  const CSymbol* root = GetRoot();
  if (!root)
    return -1;
  const ELF_SYM_HANDLE function = AskStore(ElfApi::GetEnclosingFunc, root->m_Handle);
  if (!function)
    return -1;
  const CCallStack* stack = CCallStack::Instance();
  const int selected = stack->GetSelectedFrame();
  // The selected frame goes first, so that in a recursion the locals shown are those of the chosen
  // call and not of another frame of the same function.
  if (selected != -1 && stack->GetFrame(selected, 0).Func == function)
    return selected;
  if (function == CDevice::Instance()->ExecState.FuncHandle)
    return 0;
  return stack->FindFrameOfFunc(function);
}

namespace {

// A caller runs the call before its return address, but its locals are where
// the compiler put them once the call returns: a value the call overwrote
// (an argument register) has left its register by then. The location is
// therefore looked up inside the call, just before the return address; an
// inline frame's caller shares the frame's PC, and a frame interrupted by an
// exception runs at its return address itself.
U64 LocationLookupPC(const CCallFrame& frame)
{
  const U64 pc = GetFrameRegValue(frame, Core::GetStaticInfo().pcIndex);
  const CCallStack* stack = CCallStack::Instance();
  int callee = frame.Index - 1;
  while (callee >= 0 && stack->GetFrame(callee, frame.Context).Inline)
    --callee;
  // No real callee is left, so this is the innermost code and its own PC applies.
  if (callee < 0)
    return pc;
  const CCallFrame& above = stack->GetFrame(callee, frame.Context);
  // With the PC at 0x8000 and a return address of 0x8004 the lookup uses 0x8003, still inside the
  // call. A return address equal to the PC is the interrupted case and leaves the PC as it is.
  if (above.RAState == FRAME_VALUE_VALID && above.ReturnAddr > pc)
    return above.ReturnAddr - 1;
  return pc;
}

}  // namespace

// Chooses the location that holds at the PC, lets EvalFrameDataLoc resolve it for the frame, and
// then places a parent-relative one by means of the parent. The recursion passes the same frame
// on, so parent and child are resolved for the same call.
ELF_SYM_LOC CSymbol::EvalDataLoc(const CCallFrame& frame) const
{
  ELF_SYM_LOC loc = m_Location;
  // Members and elements keep their place in the parent (a bit-field's
  // storage unit is already chosen there).
  if (m_Handle && !IsParentRelative(m_Location) && IsLocal()) {
    const U64 pc = LocationLookupPC(frame);
    const ELF_SYM_LOC atPc = AskStore(ElfApi::GetSymLoc, m_Handle, static_cast<I64>(pc));
    // This only warns; the location is used all the same.
    if (atPc.count > 0 && atPc.pieces[0].kind == ELF_LOC_BP_INDIRECT && frame.FrameBaseState != FRAME_VALUE_VALID)
      qWarning().noquote() << "Data location of local symbol " + GetName() + " depends on unsure frame base pointer";
    // When the store has no location for this PC, the one the symbol was made with stays.
    if (atPc.count > 0)
      loc = atPc;
    // An inline expansion's first instruction is no call's.
    if (IsFrameSlotLoc(loc) && !frame.Inline && pc == GetFramePC(frame)) {
      const ELF_SYM_LOC inRegisters = EntryArgumentLoc(m_Handle, pc);
      if (inRegisters.count > 0)
        loc = inRegisters;
    }
  }
  loc = EvalFrameDataLoc(frame, loc);
  const CSymbol* parent = GetParent(true);
  if (loc.count == 0 || !parent || parent == this)
    return loc;
  const ELF_LOC_PIECE& first = loc.pieces[0];
  if (first.kind == ELF_LOC_PARENT_LOC) {
    // The parent resolves its own place first, so offsets add up level by level: a struct at
    // 0x20000100 with a member at 8 and an element at 4 gives 0x2000010C.
    ELF_SYM_LOC inParent = parent->EvalDataLoc(frame);
    if (inParent.count == 1) {
      ELF_LOC_PIECE& p = inParent.pieces[0];
      // A memory piece moves by its address, a register-based one by its offset.
      switch (p.kind) {
      case ELF_LOC_MEM:
      case ELF_LOC_MEM_OFFSET:
        p.address += static_cast<U32>(first.offset);
        break;
      case ELF_LOC_REG_OFFSET:
      case ELF_LOC_REG_INDIRECT:
      case ELF_LOC_SP_INDIRECT:
      case ELF_LOC_BP_INDIRECT:
        p.offset += first.offset;
        break;
      default:
        break;
      }
    }
    return inParent;
  }
  if (first.kind == ELF_LOC_PARENT_VALUE) {
    // The pointer comes from the bytes the parent already holds; nothing is read here, so the
    // parent's value must be read before its target is located.
    const QByteArray& data = parent->ValueBytes();
    const U32 target = data.size() >= 4 ? static_cast<U32>(LittleEndian(data, 4)) : 0;
    if (target == 0)
      return ELF_SYM_LOC{};
    // The sum is kept to 32 bits, so a negative offset works by wrapping: 0x20000000 with the
    // offset -4 gives 0x1FFFFFFC.
    return MemoryLoc(static_cast<U32>(target + static_cast<U32>(first.offset)));
  }
  return loc;
}

bool CSymbol::HasDataLoc() const
{
  return GetDataLoc().count >= 1;
}

U64 CSymbol::GetAddress(bool* valid) const
{
  if (m_Handle && AskStore(ElfApi::IsFunction, m_Handle)) {
    // A negative answer of the store means that the function has no address.
    const I64 address = AskStore(ElfApi::GetSymAddr, m_Handle);
    if (valid)
      *valid = address >= 0;
    return static_cast<U64>(address);
  }
  const ELF_SYM_LOC loc = GetDataLoc();
  const bool inMemory = loc.count > 0 && ELF_IsMemoryLoc(&loc);
  if (valid)
    *valid = inMemory;
  return inMemory ? loc.pieces[0].address : kNoAddress;
}

// The text of a pointer lies at the address it holds, that of an array or a one-byte value at its
// own address. Any other symbol has no text address.
U64 CSymbol::GetTextAddress() const
{
  bool valid = false;
  if (IsPointer()) {
    const U64 value = GetValueU64(&valid, true);
    return valid ? value : kNoAddress;
  }
  if (IsArraySymbol() || GetSize() == 1) {
    const U64 address = GetAddress(&valid);
    return valid ? address : kNoAddress;
  }
  return kNoAddress;
}

I32 CSymbol::GetLocOffset() const
{
  if (m_Location.count != 1)
    return 0;
  const U32 kind = m_Location.pieces[0].kind;
  return kind == ELF_LOC_MEM_OFFSET || kind == ELF_LOC_REG_OFFSET || kind == ELF_LOC_REG_INDIRECT
             ? m_Location.pieces[0].offset
             : 0;
}

// --- Values ---

const QByteArray& CSymbol::ValueBytes() const
{
  // Bytes that were read go before the constant ones, which serve only while nothing has been
  // read.
  return m_Data.isEmpty() ? m_ConstData : m_Data;
}

bool CSymbol::HasValue() const
{
  if (!HasDataLoc() && !IsConstant())
    return false;
  // An array counts as having a value only through its text or constant data; its address alone is
  // not enough.
  if (IsArraySymbol())
    return m_TextRead || !m_TextData.isEmpty() || !m_ConstData.isEmpty();
  if (m_Size < 1 || m_Size > kMaxScalarSize || static_cast<U32>(ValueBytes().size()) < m_Size)
    return false;
  switch (m_Kind) {
  case SYM_KIND_NONE:
  case SYM_KIND_STRUCT:
  case SYM_KIND_UNION:
  case SYM_KIND_CLASS:
  case SYM_KIND_FUNCTION:
    return false;
  default:
    return true;
  }
}

// For the unit 0xB4 with offset 2 and width 3, the shift gives 0x2D and the mask 5; sign-extended
// that is -3. The two comparisons with 64 avoid shifts by the full width or more, which are
// undefined.
U64 CSymbol::ExtractBitField(U64 unit, bool signExtend) const
{
  U64 field = m_BitOffset < 64 ? unit >> m_BitOffset : 0;
  if (m_BitSize < 64)
    field &= (U64(1) << m_BitSize) - 1;
  return signExtend ? SignExtend(field, m_BitSize) : field;
}

U64 CSymbol::GetValueU64(bool* valid, bool applyBitField) const
{
  if (valid)
    *valid = false;
  // An array stands for its address, as it does in a C expression.
  if (IsArraySymbol()) {
    if (valid)
      *valid = true;
    return GetAddress(nullptr);
  }
  const QByteArray& data = ValueBytes();
  if (static_cast<U32>(data.size()) < m_Size)
    return 0;
  U64 value = 0;
  // Any non-zero byte of a bool counts as 1. A bool bit-field is left out, because its whole unit
  // is still needed to extract the field.
  if (m_Size == 1 && m_Kind == BASE_TYPE_BOOL && m_BitSize == 0)
    value = data[0] != 0 ? 1 : 0;
  else if (m_Size == 1 || m_Size == 2 || m_Size == 4 || m_Size == 8)
    value = LittleEndian(data, static_cast<int>(m_Size));
  else
    return 0;
  if (valid)
    *valid = true;
  if (applyBitField && value != 0 && m_BitSize != 0)
    value = ExtractBitField(value, false);
  return value;
}

// Returns true only when the caller still has to normalise or extend the unit. False means that
// the result is final: an array's address, a finished bit-field, or 0 on failure. Success is told
// by valid, not by the return value.
bool CSymbol::ReadScalarUnit(bool* valid, U64* result) const
{
  *result = 0;
  if (valid)
    *valid = false;
  if (IsArraySymbol()) {
    if (valid)
      *valid = true;
    *result = GetAddress(nullptr);
    return false;
  }
  const QByteArray& data = ValueBytes();
  if (static_cast<U32>(data.size()) < m_Size || (m_Size != 1 && m_Size != 2 && m_Size != 4 && m_Size != 8))
    return false;
  if (valid)
    *valid = true;
  *result = LittleEndian(data, static_cast<int>(m_Size));
  if (m_BitSize == 0)
    return true;
  *result = ExtractBitField(*result, m_Signed != 0);
  return false;
}

// Sign-extends a whole unit whatever the type's signedness, unlike GetIntValue: an unsigned byte
// 0xFF gives -1 here and 255 there. Bit-fields follow m_Signed in both.
U64 CSymbol::GetValueI64(bool* valid) const
{
  U64 unit = 0;
  if (!ReadScalarUnit(valid, &unit))
    return unit;
  if (m_Size == 1 && m_Kind == BASE_TYPE_BOOL)
    return unit != 0 ? 1 : 0;
  return SignExtend(unit, m_Size * 8);
}

U64 CSymbol::GetIntValue(bool* valid) const
{
  U64 unit = 0;
  if (!ReadScalarUnit(valid, &unit))
    return unit;
  if (m_Kind == BASE_TYPE_BOOL)
    return unit != 0 ? 1 : 0;
  return m_Signed ? SignExtend(unit, m_Size * 8) : unit;
}

double CSymbol::GetValueF64(bool* valid) const
{
  if (valid)
    *valid = false;
  if (IsArraySymbol()) {
    if (valid)
      *valid = true;
    return static_cast<double>(GetAddress(nullptr));
  }
  const QByteArray& data = ValueBytes();
  // Fewer than 4 bytes hold no float. From 8 bytes on the first 8 are taken as a double, in
  // between the first 4 as a float.
  if (static_cast<U32>(data.size()) < m_Size || m_Size < 4)
    return 0.0;
  if (valid)
    *valid = true;
  if (m_Size >= 8) {
    double value = 0;
    // The bytes are taken over as the bits of the number, not converted; memcpy does this without
    // asking for alignment.
    std::memcpy(&value, data.constData(), sizeof value);
    return value;
  }
  float value = 0;
  std::memcpy(&value, data.constData(), sizeof value);
  return value;
}

bool CSymbol::IsNullPointer() const
{
  return IsPointer() && GetValueI64(nullptr) == 0;
}

// Returns whether the data changed, so false stands both for equal data and for a scalar refused
// because it has more than 8 bytes.
bool CSymbol::SetData(const QByteArray& data)
{
  if (m_Kind != SYM_KIND_STRUCT && m_Kind != SYM_KIND_UNION && !IsArraySymbol()) {
    if (data.size() > static_cast<int>(kMaxScalarSize))
      return false;
    QByteArray bytes = data;
    // Scalars are fitted to the size of the type: the bytes 34 12 for a 4-byte type become 34 12
    // 00 00. Empty data stays empty and means that nothing is read.
    if (!bytes.isEmpty() && static_cast<U32>(bytes.size()) != m_Size) {
      const int old = bytes.size();
      bytes.resize(static_cast<int>(m_Size));
      if (bytes.size() > old)
        std::memset(bytes.data() + old, 0, static_cast<size_t>(bytes.size() - old));
    }
    const bool changed = bytes != m_Data;
    m_Data = bytes;
    // Text read for the old value, for instance through a pointer, no longer belongs to the new
    // one.
    if (changed) {
      m_TextData.clear();
      m_TextRead = false;
    }
    return changed;
  }
  const bool changed = data != m_Data;
  m_Data = data;
  return changed;
}

bool CSymbol::SetTextData(const QByteArray& data)
{
  QString text;
  if (m_TypeDesc.GetBaseTypeSize() == 1) {
    const int zero = data.indexOf('\0');
    text = QString::fromLatin1(zero >= 0 ? data.left(zero) : data);
  } else {
    const int units = data.size() / 2;
    text.reserve(units);
    // Wider characters are put together from two bytes, low byte first: 41 00 gives 'A'. An odd
    // last byte is dropped.
    for (int i = 0; i < units; ++i)
      text.append(QChar(static_cast<ushort>(static_cast<U8>(data[2 * i]) | static_cast<U8>(data[2 * i + 1]) << 8)));
  }
  // Line breaks are shown as escapes, which keeps the text on one line.
  text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
  if (!data.isEmpty() && !data.contains('\0'))
    text += QLatin1String("...");
  m_TextData = text.toUtf8();
  m_TextRead = !data.isEmpty();
  return true;
}

// Drops the values of the whole subtree but keeps the nodes, their types and the constant data, so
// the tree need not be built from the store again.
void CSymbol::Invalidate()
{
  m_Data.clear();
  m_TextData.clear();
  m_TextRead = false;
  for (CSymbol& child : m_Children)
    child.Invalidate();
}

// Tries the sources in a fixed order: a constant location, the address of an array, the snapshot,
// and last the connected device. When the device read fails, the earlier data stays in place.
int CSymbol::ReadData(U64 address, int size, U32 limit, const CNamedAddrRanges& context)
{
  if (size < 1)
    return SYM_READ_BAD_SIZE;
  // A limit of 0xFFFFFFFF means none, and the full size is wanted.
  const U32 wanted = limit == 0xFFFFFFFF ? static_cast<U32>(size) : limit;
  const int count = static_cast<int>(std::min<U32>(static_cast<U32>(size), wanted));
  if (m_Location.count > 0 && m_Location.pieces[0].kind == ELF_LOC_CONST && !ELF_IsMixedLoc(&m_Location)) {
    const U64 constant = m_Location.pieces[0].value;
    m_Data = QByteArray(reinterpret_cast<const char*>(&constant), std::min(count, 8));
    return SYM_READ_OK;
  }
  if (IsArraySymbol()) {
    // An array's data is its own address in 4 bytes; its elements are read as symbols of their
    // own. Once set, it stays until the data is cleared.
    if (m_Data.isEmpty()) {
      const U32 address32 = static_cast<U32>(GetAddress(nullptr));
      m_Data = QByteArray(reinterpret_cast<const char*>(&address32), 4);
    }
    return SYM_READ_OK;
  }
  // The limit must cover the whole value: size 4 with limit 2 is refused, while size 2 with limit
  // 4 is accepted and reads 2 bytes.
  const bool sizeAccepted = wanted >= 1 && wanted <= kMaxScalarSize && wanted >= static_cast<U32>(size);
  // As a signed number kNoAddress is negative, so a symbol without a memory address does not use
  // the snapshot.
  const bool imaged = static_cast<I64>(address) >= 0 && !context.ranges.isEmpty();
  // The image answers before the connection: a window that keeps its data
  // after a disconnect still evaluates them.
  if (imaged && sizeAccepted) {
    if (const U8* source = SnapshotBytes(context, address, size)) {
      m_Data = QByteArray(reinterpret_cast<const char*>(source), count);
      return SYM_READ_OK;
    }
  }
  // Without a connection the value becomes zeros and the read still reports success.
  if (!CDevice::Instance()->Connected.load()) {
    m_Data = QByteArray(count, '\0');
    return SYM_READ_OK;
  }
  if (!sizeAccepted)
    return SYM_READ_SIZE_REFUSED;
  // A snapshot was given but does not hold the address; the value is then zeros, and the device is
  // not read in its place.
  if (imaged) {
    m_Data = QByteArray(count, '\0');
    return SYM_READ_OK;
  }
  const ELF_SYM_LOC loc = GetDataLoc();
  if (loc.count == 0 || !ELF_IsLocDirect(&loc))
    return SYM_READ_NO_LOCATION;
  // The name must stay in a variable of its own, since the pointer passed on below points into it.
  const QByteArray zone = context.name.toLatin1();
  // Eight bytes are enough because sizeAccepted limits wanted to 8 and count is never larger than
  // wanted.
  U8 buffer[kMaxScalarSize] = {};
  if (CDeviceDataManager::ReadSymData(&loc, static_cast<U32>(count), zone.isEmpty() ? nullptr : zone.constData(),
                                      buffer) != 0)
    return SYM_READ_FAILED;
  m_Data = QByteArray(reinterpret_cast<const char*>(buffer), count);
  return SYM_READ_OK;
}
