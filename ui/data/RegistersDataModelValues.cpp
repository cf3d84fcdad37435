// Register values: read from the target through the device data manager
// (core registers a group at a time, system registers by name, memory-mapped
// registers from memory) or taken from a selected call frame; answers
// marked on the shown rows; edited values written through the target
// commands, with their write constraints and write modes.
#include "ui/data/RegistersDataModel.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "core/TextUtils.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "device/RegCache.h"
#include "plugins/include/CorePluginApi.h"
#include "ui/data/RegisterWindow.h"
#include "values/CallFrame.h"
#include "values/CallStack.h"

#include <vector>

namespace {

// RefreshGroup gives up on a group with more registers than this; it does not split the read into
// parts.
constexpr U32 kMaxGroupRegisters = 255;
constexpr U8 kRegStateUnknown = 3;

bool IsConnected()
{
  return CDevice::Instance()->Connected.load();
}

// Lets a field row be handled through its register. Other items, null included, come back
// unchanged.
const CRegisterItem* RegisterOf(const CRegisterItem* item)
{
  return item && item->Type == RIT_FIELD ? item->Parent : item;
}

// The flag from GetItemAddress decides this, not the parent's type: a register counts when it
// resolves to a memory address.
bool UnderPeripheral(const CRegisterItem* item)
{
  bool valid = false;
  CRegistersDataModel::GetItemAddress(item, &valid);
  return valid && item->Type == RIT_REGISTER;
}

// The neutral value of a field's bits in a write of another field: what
// writing them changes nothing.
U64 NeutralBits(const CRegisterField* field, U64 regValue)
{
  // A zero bit leaves the target alone in modes 1 and 3, a one bit in modes 5 and 6. The default
  // writes back what was read, which also suits modes 2 and 4: a one sets a bit that is already
  // set, a zero clears one that is already clear.
  switch (field->ModifiedWriteValues) {
  case 1:  // oneToClear
  case 3:  // oneToToggle
    return 0;
  case 5:  // zeroToSet
  case 6:  // zeroToToggle
    return field->Mask;
  default:
    return regValue & field->Mask;
  }
}

}  // namespace

// ---- Values ----

U64 CRegistersDataModel::GetItemValue(const CRegisterItem* item, bool* valid) const
{
  *valid = false;
  // *valid is already false here, so each early return reports "no value". Callers must test the
  // flag, since 0 is also a legitimate register value.
  if (!item || item->Type != RIT_REGISTER)
    return 0;
  const auto* reg = static_cast<const CRegister*>(item);
  bool mapped = false;
  const U64 address = GetItemAddress(reg, &mapped);
  // Memory answers are kept per register, keyed by its start address, as SetMemData stores them.
  // An address with no entry gives an empty status and so no value.
  if (mapped) {
    const QByteArray status = m_MemStatus.value(address);
    const QByteArray data = m_MemData.value(address);
    if (status.isEmpty())
      return 0;
    // Bounded by the bytes held, the register's size and the eight bytes a U64 can take.
    const int n = std::min<int>({data.size(), int(reg->Size / 8), 8});
    U64 value = 0;
    for (int i = 0; i < n; ++i) {
      // One byte with status 1 discards the whole value, so a partly failed read is never shown as
      // a number.
      if (i < status.size() && status[i] == 1)
        return 0;
      // The lowest address holds the least significant byte: bytes 0x34, 0x12 give 0x1234.
      value |= U64(U8(data[i])) << (8 * i);
    }
    *valid = n > 0;
    // n is 0 for a register narrower than 8 bits, which therefore has no value.
    return *valid ? value : 0;
  }
  const U32 parent = reg->Parent ? reg->Parent->Type : 0;
  if (parent != RIT_GROUP && parent != RIT_SUBGROUP)
    return 0;
  // An empty Id means the value is looked up by register index; otherwise the name's hash is the
  // key. SetCPRegValue must use the same hash function, or its values would not be found here.
  if (reg->Id.isEmpty()) {
    const auto it = m_CoreValues.find(reg->RegIdx);
    if (it == m_CoreValues.end())
      return 0;
    *valid = true;
    return it.value();
  }
  const auto it = m_SystemValues.find(RegCache_HashName(reg->Id.toLatin1().constData()));
  if (it == m_SystemValues.end())
    return 0;
  *valid = true;
  return it.value();
}

// A null field is passed on as a null item, which GetItemValue reports as invalid, so the field is
// not dereferenced. With register value 0x25, mask 0x30 and offset 4 the result is 0x20 >> 4 = 2.
U64 CRegistersDataModel::GetFieldValue(const CRegisterField* field, bool* valid) const
{
  const U64 value = GetItemValue(field ? field->Parent : nullptr, valid);
  return *valid ? (value & field->Mask) >> field->BitOffset : 0;
}

// One letter for each one-bit field, in child order: upper case when set, lower case when clear.
// Fields N and Z with only N set give "Nz". The text is empty when the register has no valid value
// or more than ten such fields.
QString CRegistersDataModel::GetFlagsText(const CRegister* reg) const
{
  QList<const CRegisterField*> flags;
  for (const CRegisterItem* child : reg->Children)
    if (child->Type == RIT_FIELD && static_cast<const CRegisterField*>(child)->BitWidth == 1)
      flags.append(static_cast<const CRegisterField*>(child));
  bool valid = false;
  const U64 value = GetItemValue(reg, &valid);
  if (flags.size() > 10 || !valid)
    return QString();
  QString text;
  for (const CRegisterField* field : flags) {
    // An unnamed flag still takes one position, as a blank, so the later letters keep their
    // places.
    const QChar first = field->Name.isEmpty() ? QChar(' ') : field->Name.at(0);
    text += (value & field->Mask) ? first.toUpper() : first.toLower();
  }
  return text;
}

// ---- Reading ----

void CRegistersDataModel::SetReadState(const CRegisterItem* item, U32 state, bool withChildren)
{
  // The states set in this code are 0 when a row is invalidated, 2 when a read or write is about
  // to be requested, and 1 when an answer has been stored, even one that reports failure.
  SetItemAttribute(IndexOf(item), ITEM_ROLE_READ_STATE, state, withChildren, true);
}

// Rows are marked 2 before the refresh is called. RefreshGroup can answer at once from a selected
// call frame and set state 1, which marking afterwards would overwrite.
int CRegistersDataModel::UpdateItem(const QModelIndex& index)
{
  const CRegisterItem* item = ItemOf(index);
  if (!IsConnected() || !item || item->Type != RIT_REGISTER)
    return 0;
  if (IsCoreRegister(item) && item->Parent) {
    // The group's core registers come in one answer; its registers read by
    // name or from memory stay for reads of their own.
    SetReadState(item, 2, true);
    for (const CRegister* reg : GroupReadRegisters(item->Parent))
      SetReadState(reg, 2, true);
    RefreshGroup(item->Parent);
  } else {
    SetReadState(item, 2, false);
    RefreshRegister(static_cast<const CRegister*>(item));
  }
  return 0;
}

// Takes a field or a register. Stored values stay in the model's maps; what changes is the
// register cache entry of a core register and the row's read state.
int CRegistersDataModel::InvalidateItem(const QModelIndex& index)
{
  const CRegisterItem* item = ItemOf(index);
  if (!IsConnected() || !item)
    return 0;
  if (item->Type == RIT_FIELD) {
    CModelViewWindow* window = GetOwner();
    // A visible field stops here and leaves its register's state alone; a hidden one passes the
    // request on to its parent register.
    if (window && window->GetView() && window->IsItemVisible(window->MapFromSource(index)))
      return 0;
    return InvalidateItem(IndexOf(item->Parent));
  }
  if (item->Type != RIT_REGISTER)
    return 0;
  const auto* reg = static_cast<const CRegister*>(item);
  if (IsCoreRegister(reg))
    RegCache_Store(reg->RegIdx, 0, kRegStateUnknown);
  SetReadState(reg, 0, false);
  return 0;
}

// Flattens the tree in child order. Children of type 4 are always descended into, sub-groups only
// on request. Callers that pass false therefore handle a sub-group's registers by passing the
// sub-group itself as the group.
QList<const CRegister*> CRegistersDataModel::GetGroupRegisters(const CRegisterItem* group, bool withSubGroups) const
{
  QList<const CRegister*> registers;
  for (const CRegisterItem* child : group->Children) {
    if (child->Type == RIT_REGISTER)
      registers.append(static_cast<const CRegister*>(child));
    else if (child->Type == 4 || (withSubGroups && child->Type == RIT_SUBGROUP))
      registers.append(GetGroupRegisters(child, withSubGroups));
  }
  return registers;
}

// Without a window there is no frame selection, so the current frame is assumed.
bool CRegistersDataModel::IsCurrentFrameShown() const
{
  return !m_Window || m_Window->IsCurrentFrameSelected();
}

void CRegistersDataModel::RefreshGroup(const CRegisterItem* group)
{
  // A sub-group's core registers are read as its group's are: else they
  // would never be.
  if (!CDevice::Instance()->Halted.load() || (group->Type != RIT_GROUP && group->Type != RIT_SUBGROUP))
    return;
  // For any other frame the values come from the call stack instead of the target, and they cover
  // all the registers the frame holds, not just this group's.
  if (!IsCurrentFrameShown()) {
    SetRegValuesFromFrame(CCallStack::Instance()->GetSelectedFrame());
    return;
  }
  const QList<const CRegister*> registers = GroupReadRegisters(group);
  if (U32(registers.size()) > kMaxGroupRegisters)
    return;
  std::vector<U32> indices;
  for (const CRegister* reg : registers)
    indices.push_back(reg->RegIdx);
  if (indices.empty())
    return;
  // The list must be set first: ReadRegCached is given only the count, not the indices.
  CDeviceDataManager::SetRegisterList(indices.data(), static_cast<U32>(indices.size()));
  CDeviceDataManager::ReadRegCached(m_Window, static_cast<U32>(indices.size()));
}

// Both UpdateItem and RefreshGroup use this selection, so the registers marked as pending are the
// ones requested. Registers whose read has a side effect are left out, since refreshing a view
// must not trigger it.
QList<const CRegister*> CRegistersDataModel::GroupReadRegisters(const CRegisterItem* group) const
{
  QList<const CRegister*> registers;
  for (const CRegister* reg : GetGroupRegisters(group, false))
    if (IsCoreRegister(reg) && reg->ReadAction == 0)
      registers.append(reg);
  return registers;
}

// The address is tested before the name, so a mapped register that also has an Id is read from
// memory. WriteItemValue chooses in the same order.
void CRegistersDataModel::RefreshRegister(const CRegister* reg)
{
  if (reg->ReadAction != 0)
    return;
  bool mapped = false;
  const U64 address = GetItemAddress(reg, &mapped);
  if (mapped) {
    CDeviceDataManager::ReadMemAsync(m_Window, static_cast<U32>(address), static_cast<U32>(reg->Size / 8), nullptr, 0,
                                     0, kReadMemUncached);
  } else if (!reg->Id.isEmpty()) {
    CDeviceDataManager::ReadCPReg(m_Window, reg->Id.toLatin1().constData());
  }
}

// ---- Answers ----

void CRegistersDataModel::SetRegValues(U32 count, const U32* indices, const U64* values, const U8* status,
                                       bool currRegs)
{
  Q_UNUSED(currRegs);
  // Each answered register is read: a group may mix core registers with
  // registers read by name (the System group's CONTROL), whose answers come
  // on their own.
  for (U32 i = 0; i < count; ++i) {
    // A failed read removes the earlier value, so GetItemValue reports none instead of a stale
    // one. A null status array counts as success for every register.
    if (status && status[i] != 0)
      m_CoreValues.remove(indices[i]);
    else
      m_CoreValues.insert(indices[i], values ? values[i] : ~U64(0));
    // Several registers may share one index, so all of them are marked. The test is on the
    // parent's row, unlike SetRegValue, which tests the register's own.
    for (const CRegister* reg : m_RegIndex.values(indices[i]))
      if (reg->Parent && IsShownRow(reg->Parent))
        SetReadState(reg, 1, true);
  }
}

U64 CRegistersDataModel::GetRegValue(int regIdx, bool* valid) const
{
  // The sign test below is needed because -1 cast to U32 is 0xFFFFFFFF, the index
  // MapCoreRegIndices assigns when the core plug-in offers no mapping.
  const auto it = m_CoreValues.constFind(static_cast<U32>(regIdx));
  *valid = regIdx >= 0 && it != m_CoreValues.constEnd();
  return *valid ? it.value() : 0;
}

void CRegistersDataModel::SetRegValue(int regIdx, U64 value, bool invalid)
{
  if (invalid)
    m_CoreValues.remove(static_cast<U32>(regIdx));
  else
    m_CoreValues.insert(static_cast<U32>(regIdx), value);
  for (const CRegister* reg : m_RegIndex.values(static_cast<U32>(regIdx)))
    if (IsShownRow(reg))
      SetReadState(reg, 1, true);
}

// The value is stored whether or not a row shows the register; visibility only decides which rows
// are marked. Rows are matched by the full name, not by the hash.
void CRegistersDataModel::SetCPRegValue(const char* name, U64 value, bool invalid)
{
  const uint hash = RegCache_HashName(name);
  if (invalid)
    m_SystemValues.remove(hash);
  else
    m_SystemValues.insert(hash, value);
  for (const CRegisterItem* item : GetItemsOfType(RIT_REGISTER)) {
    const auto* reg = static_cast<const CRegister*>(item);
    if (!reg->Id.isEmpty() && reg->Id == QLatin1String(name) && IsShownRow(reg))
      SetReadState(reg, 1, true);
  }
}

// Merges one memory answer into every shown register it overlaps. Registers without a shown row,
// their own or a field's, store nothing from it.
void CRegistersDataModel::SetMemData(U64 address, U32 size, const U8* data, const U8* status)
{
  if (!data || (size != 1 && size != 2 && size != 4 && size != 8))
    return;
  for (const CRegisterItem* item : ShownRegisters()) {
    // A shown row may be a field: the bytes are stored under its register, while the read state is
    // set on the row itself.
    const CRegisterItem* regItem = RegisterOf(item);
    if (!UnderPeripheral(regItem))
      continue;
    const auto* reg = static_cast<const CRegister*>(regItem);
    bool valid = false;
    const U64 start = GetItemAddress(reg, &valid);
    const U64 length = std::min<U64>(reg->Size / 8, 128);
    // Only the overlap is copied. A four-byte register at 0x100 and a two-byte answer at 0x102
    // give the range 0x102 to 0x104, which fills bytes 2 and 3 and keeps bytes 0 and 1.
    const U64 from = std::max(start, address);
    const U64 to = std::min(start + length, address + size);
    if (from >= to)
      continue;
    // The buffer is recreated only when its length differs from the register's, so bytes from
    // earlier partial answers survive.
    QByteArray& bytes = m_MemData[start];
    if (U64(bytes.size()) != length)
      bytes = QByteArray(int(length), '\0');
    QByteArray& states = m_MemStatus[start];
    if (U64(states.size()) != length)
      states = QByteArray(int(length), '\0');
    for (U64 a = from; a < to; ++a) {
      bytes[int(a - start)] = char(data[a - address]);
      states[int(a - start)] = status ? char(status[a - address]) : 0;
    }
    SetReadState(item, 1, true);
  }
}

void CRegistersDataModel::SetRegValuesFromFrame(int frameIndex)
{
  const CCallStack* stack = CCallStack::Instance();
  // An index outside the stack yields a default-constructed frame, which passes through the same
  // checks as a real one.
  const CCallFrame frame = frameIndex >= 0 && frameIndex < stack->GetFrameCount() ? stack->GetFrame(frameIndex, 0)
                                                                                   : CCallFrame();
  // A rejected frame changes nothing: the values and row states set before remain.
  if (frame.Context >= 2 || !IsFramePCValid(frame) || !IsFrameSPValid(frame))
    return;
  const U32 count = frame.RegCount;
  std::vector<U32> indices(count);
  std::vector<U64> values(count);
  std::vector<U8> states(count);
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  for (U32 i = 0; i < count; ++i) {
    // The frame numbers its registers by position; the plug-in translates that into the index used
    // as key in m_CoreValues and m_RegIndex.
    indices[i] = api && api->GetKestrelRegIndex ? api->GetKestrelRegIndex(i) : 0xFFFFFFFF;
    values[i] = GetFrameRegValue(frame, i);
    states[i] = GetFrameRegStatus(frame, i);
  }
  // Frame values go into the same map as values read from the target and replace them there, so
  // showing another frame needs a new refresh.
  SetRegValues(count, indices.data(), values.data(), states.data(), false);
}

// Renumbers the registers of mode-dependent groups first and then rebuilds the index lookup, which
// SetRegValues and SetRegValue need to find the rows to mark.
void CRegistersDataModel::MapCoreRegIndices()
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  const QList<CRegisterItem*> groups = GetItemsOfType(RIT_GROUP);
  for (CRegisterItem* group : groups) {
    if (!static_cast<CRegisterGroup*>(group)->CpuModeDependent)
      continue;
    for (int k = 0; k < group->Children.size(); ++k) {
      if (group->Children[k]->Type != RIT_REGISTER)
        continue;
      auto* reg = static_cast<CRegister*>(group->Children[k]);
      // k is the position among all the group's children, not among its registers alone, so the
      // order of the children determines the index.
      reg->RegIdx = api && api->GetKestrelRegIndex ? api->GetKestrelRegIndex(U32(k)) : 0xFFFFFFFF;
    }
  }
  // Old entries are keyed by the former indices, so the lookup is rebuilt from scratch, for all
  // groups and not just the renumbered ones.
  m_RegIndex.clear();
  // Registers read by name have no index to map.
  for (CRegisterItem* group : groups)
    for (CRegisterItem* child : group->Children)
      if (child->Type == RIT_REGISTER && IsCoreRegister(child))
        m_RegIndex.insert(static_cast<CRegister*>(child)->RegIdx, static_cast<CRegister*>(child));
}

// ---- Writing ----

bool CRegistersDataModel::CheckWriteConstraint(const CRegisterItem* item, U64 newValue, U64 oldValue)
{
  // An unchanged value is refused without a message, so WriteItemValue sends nothing. Both values
  // are in the edited item's own units, already shifted down for a field.
  if (newValue == oldValue)
    return false;
  const WRITE_CONSTRAINT* constraint = item->Type == RIT_FIELD
                                         ? &static_cast<const CRegisterField*>(item)->WriteConstraint
                                         : &static_cast<const CRegister*>(item)->WriteConstraint;
  // Equal values have already returned, so this flag refuses every write that gets here.
  bool ok = !constraint->WriteAsRead;
  if (ok && constraint->UseEnumeratedValues && item->Type == RIT_FIELD)
    ok = static_cast<const CRegisterField*>(item)->EnumeratedValues.contains(newValue);
  // Both limits are inclusive, and they apply even to a value that passed the enumeration test.
  ok = ok && constraint->Minimum <= newValue && newValue <= constraint->Maximum;
  if (!ok)
    LogError(QStringLiteral("Cannot write register ") + Quote(item->Name) + QStringLiteral(": value ") +
             FormatHex(newValue, 0, true, false) + QStringLiteral(" does not fulfill write constraint."));
  return ok;
}

U64 CRegistersDataModel::ApplyModifiedWriteValues(const CRegisterItem* edited, U64 value, U64 mask, U32 shift,
                                                  U64 regValue)
{
  // The mode is that of the edited item. A register edited as a whole uses its own mode, and the
  // modes of its fields play no part.
  const U32 mode = edited->Type == RIT_FIELD ? static_cast<const CRegisterField*>(edited)->ModifiedWriteValues
                                             : static_cast<const CRegister*>(edited)->ModifiedWriteValues;
  // The other fields' bits take their neutral values: clearing one
  // write-one-to-clear flag must not clear the others that are set.
  U64 base = regValue;
  if (edited->Type == RIT_FIELD && edited->Parent) {
    for (const CRegisterItem* sibling : edited->Parent->Children) {
      if (sibling == edited || sibling->Type != RIT_FIELD)
        continue;
      const auto* field = static_cast<const CRegisterField*>(sibling);
      // With regValue 0x3, a sibling of mask 0x2 in mode 1 contributes 0, leaving base 0x1.
      base = (base & ~field->Mask) | NeutralBits(field, regValue);
    }
  }
  // Moves the value into register position and cuts off excess bits: value 2, shift 4 and mask
  // 0x30 give 0x20.
  const U64 n = (value << shift) & mask;
  switch (mode) {
  case 1:
    return (base & ~mask) | (regValue & mask & ~n);
  case 2:
    return base | n;
  case 3:
    return base ^ n;
  case 4:
    return (base & ~mask) | (regValue & mask & n);
  case 5:
    return base | (~n & mask);
  case 6:
    return base ^ (~n & mask);
  case 7:
    return base & ~mask;
  case 8:
    return base | mask;
  default:
    // Plain replacement: with base 0x51, mask 0x30 and n 0x20 the result is 0x41 | 0x20 = 0x61.
    return (base & ~mask) | n;
  }
}

// The index must name the register even when a field is edited; the field then comes in edited,
// with its mask and shift. A null edited means the register itself. regValue is the whole
// register's value, from which the untouched bits are taken.
void CRegistersDataModel::WriteItemValue(const QModelIndex& index, U64 value, U64 mask, U32 shift, U64 regValue,
                                         const CRegisterItem* edited)
{
  const CRegisterItem* item = ItemOf(index);
  if (!item || item->Type != RIT_REGISTER)
    return;
  const auto* reg = static_cast<const CRegister*>(item);
  if (!edited)
    edited = reg;
  // The old value is brought into the same units as the new one: regValue 0x51, mask 0x30 and
  // shift 4 give 1. A refusal returns before any row is marked or command sent.
  if (!CheckWriteConstraint(edited, value, (regValue & mask) >> shift))
    return;
  const U64 written = ApplyModifiedWriteValues(edited, value, mask, shift, regValue);
  if (reg->Parent)
    SetReadState(reg->Parent, 2, true);
  bool mapped = false;
  const U64 address = GetItemAddress(reg, &mapped);
  if (mapped) {
    const U64 width = std::min<U64>(reg->Size / 8, 8);
    // Only widths of 4, 2 and 1 bytes have a write command; any other width sends nothing.
    const int command = width == 4 ? kTargetWriteU32 : width == 2 ? kTargetWriteU16 : width == 1 ? kTargetWriteU8 : -1;
    if (command < 0)
      return;
    // The arguments must be set before the trigger, which is given only the command id.
    SetCommandArgs(command, FormatHex(address, 0, true, false), FormatHex(written, 0, true, false));
    TriggerCommand(command);
  } else if (!reg->Id.isEmpty()) {
    PerformCommand(kTargetSetReg, reg->Id, FormatHex(written, 0, true, false));
  } else {
    // A core register is addressed by its name, with the value in decimal; the branch above uses
    // the Id and hexadecimal.
    SetCommandArgs(kTargetSetReg, reg->Name, QString::number(written));
    TriggerCommand(kTargetSetReg);
  }
}

// ---- Shown rows ----

bool CRegistersDataModel::IsShownRow(const CRegisterItem* item) const
{
  CModelViewWindow* window = GetOwner();
  // Without a view every row counts as shown.
  if (!window || !window->GetView())
    return true;
  // The window works with its own indexes, so the model's index has to be mapped before the
  // visibility test.
  return window->IsItemVisible(window->MapFromSource(IndexOf(item)));
}

// With a view the result can hold any kind of item, fields included, so callers must resolve and
// filter it as SetMemData does. Without one it holds registers only.
QList<const CRegisterItem*> CRegistersDataModel::ShownRegisters() const
{
  QList<const CRegisterItem*> items;
  CModelViewWindow* window = GetOwner();
  if (window && window->GetView()) {
    // The visible rows come as model indexes already.
    for (const QModelIndex& index : window->GetVisibleRowIndexes(0))
      if (const CRegisterItem* item = ItemOf(index))
        items.append(item);
    return items;
  }
  // Without a view every register counts as shown.
  for (const CRegisterItem* item : GetItemsOfType(RIT_REGISTER))
    items.append(item);
  return items;
}
