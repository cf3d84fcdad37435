/*
 * Keeps the register tree of one window and the values read for it, and serves the tree to Qt's
 * item views. Each model index carries a pointer to its item, so items may only be deleted inside
 * a model reset. Two lookup tables point into the same tree, one by type and name, the other by
 * probe register index, and have to be kept in step with it. Values live apart from the items in
 * caches for core registers, system registers and memory, so they can be dropped at every halt or
 * reset while the tree stays.
 */
#include "ui/data/RegistersDataModel.h"

#include "device/CoreModule.h"
#include "plugins/include/CorePluginApi.h"
#include "ui/data/RegisterWindow.h"

namespace {

constexpr int kColumnCount = 4;

// The probe's index of logical core register k; -1 without a core plug-in.
int ProbeRegIndex(U32 k)
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  if (!api || !api->GetKestrelRegIndex)
    return -1;
  // The plug-in answers 0xFFFFFFFF for a register the probe does not have; callers here test for a
  // negative index instead.
  const U32 idx = api->GetKestrelRegIndex(k);
  return idx == 0xFFFFFFFF ? -1 : static_cast<int>(idx);
}

// The peripheral a register belongs to: its parent, or the nearest one
// above the sub-groups it sits in.
const CRegisterItem* PeripheralOf(const CRegisterItem* item)
{
  const CRegisterItem* parent = item ? item->Parent : nullptr;
  // A register two sub-groups deep climbs two steps to its peripheral. A core register's parent is
  // of another type, which ends the loop and gives null.
  while (parent && parent->Type == RIT_SUBGROUP)
    parent = parent->Parent;
  return parent && parent->Type == RIT_PERIPHERAL ? parent : nullptr;
}

}  // namespace

CRegistersDataModel::CRegistersDataModel(CRegisterWindow* window) : CTableModel(window), m_Window(window) {}

CRegistersDataModel::~CRegistersDataModel()
{
  qDeleteAll(m_TopLevel);
  delete m_Device;
}

// ---- Tree ----

void CRegistersDataModel::AddToDirectory(CRegisterItem* item)
{
  // Items of equal type and name are kept side by side; a later one does not replace an earlier
  // one.
  m_Directory[int(item->Type)].insert(item->Name, item);
}

void CRegistersDataModel::RemoveFromDirectory(CRegisterItem* item)
{
  // Looked up with find, since the [] operator would create an empty table for a type that has
  // none.
  auto it = m_Directory.find(int(item->Type));
  if (it != m_Directory.end())
    it->remove(item->Name, item);
  // The whole branch is walked, so this has to run while the item and its children still exist.
  for (CRegisterItem* child : item->Children)
    RemoveFromDirectory(child);
  if (item->Type == RIT_REGISTER) {
    auto* reg = static_cast<CRegister*>(item);
    // The entry is found by the current RegIdx. Changing that number before removal would leave a
    // stale pointer in the table.
    m_RegIndex.remove(reg->RegIdx, reg);
  }
}

CRegisterItem* CRegistersDataModel::FindItem(U32 type, const QString& name) const
{
  const auto it = m_Directory.find(int(type));
  // With several items of one name, the one added last is returned.
  return it == m_Directory.end() ? nullptr : it->value(name, nullptr);
}

CPeripheral* CRegistersDataModel::FindPeripheral(const QString& name) const
{
  // The cast holds because the directory is divided by type: whatever is filed under
  // RIT_PERIPHERAL must be a CPeripheral.
  return static_cast<CPeripheral*>(FindItem(RIT_PERIPHERAL, name));
}

QList<CRegisterItem*> CRegistersDataModel::GetItemsOfType(U32 type) const
{
  const auto it = m_Directory.find(int(type));
  return it == m_Directory.end() ? QList<CRegisterItem*>() : it->values();
}

void CRegistersDataModel::RemoveAll()
{
  // From here until the tables are cleared they hold dangling pointers, so nothing may look up an
  // item in between. Callers wrap this in a model reset, as Clear does.
  qDeleteAll(m_TopLevel);
  m_TopLevel.clear();
  delete m_Device;
  m_Device = nullptr;
  m_Directory.clear();
  m_Files.clear();
  m_LoadedFiles.clear();
  m_RegIndex.clear();
  // The top rows are already gone, so this empties the value caches without sending dataChanged.
  InvalidateValues();
}

void CRegistersDataModel::Clear()
{
  BeginReset();
  RemoveAll();
  EndReset();
}

void CRegistersDataModel::InvalidateValues()
{
  m_CoreValues.clear();
  m_SystemValues.clear();
  m_MemData.clear();
  m_MemStatus.clear();
  const int rows = rowCount();
  // With 3 top rows the signal spans (0, 0) to (2, 3). An empty tree sends none, as row -1 has no
  // index.
  if (rows > 0)
    emit dataChanged(index(0, 0), index(rows - 1, kColumnCount - 1));
}

// ---- Lookups ----

bool CRegistersDataModel::IsCoreRegister(const CRegisterItem* item)
{
  if (!item || item->Type != RIT_REGISTER)
    return false;
  const auto* reg = static_cast<const CRegister*>(item);
  // Peripheral registers are told apart by their parent, system registers by their id text; what
  // has neither is a core register.
  return !PeripheralOf(reg) && reg->Id.isEmpty();
}

int CRegistersDataModel::GetRegIdx(const QString& name) const
{
  // Needed because a register without an alias has an empty AliasName, which an empty name would
  // match.
  if (name.isEmpty())
    return -1;
  for (auto it = m_RegIndex.begin(); it != m_RegIndex.end(); ++it) {
    const CRegister* reg = it.value();
    if (reg->Name.compare(name, Qt::CaseInsensitive) == 0 || reg->AliasName.compare(name, Qt::CaseInsensitive) == 0)
      return static_cast<int>(reg->RegIdx);
  }
  return -1;
}

QStringList CRegistersDataModel::GetRegNames(int idx, bool isKestrelRegIdx) const
{
  // A logical number is translated first. A negative one never reaches the plug-in, where the cast
  // would turn it into a huge index.
  if (!isKestrelRegIdx)
    idx = idx < 0 ? -1 : ProbeRegIndex(static_cast<U32>(idx));
  if (idx < 0)
    return {};
  QStringList names;
  // The hash gives the registers of one index newest first: in file order.
  QList<CRegister*> registers = m_RegIndex.values(static_cast<U32>(idx));
  std::reverse(registers.begin(), registers.end());
  for (const CRegister* reg : registers) {
    if (reg->Name.isEmpty())
      continue;
    // A name shorter than the first goes to the front, so the shortest leads: R13_USR, R13, SP in
    // file order gives SP, R13, R13_USR.
    if (!names.isEmpty() && reg->Name.size() < names.first().size())
      names.prepend(reg->Name);
    else
      names.append(reg->Name);
  }
  // The substitute name uses the probe index, not the logical number: logical 13 mapped to probe
  // index 15 gives R15.
  if (names.isEmpty())
    names << QStringLiteral("R") + QString::number(idx);
  return names;
}

QString CRegistersDataModel::GetRegNameAlias(const QString& name) const
{
  const int idx = GetRegIdx(name);
  if (idx < 0)
    return QString();
  // Registers sharing the probe index are all searched, so the alias may come from another entry
  // than the one named.
  QList<CRegister*> registers = m_RegIndex.values(static_cast<U32>(idx));
  std::reverse(registers.begin(), registers.end());
  for (const CRegister* reg : registers)
    if (!reg->AliasName.isEmpty())
      return reg->AliasName;
  return QString();
}

QList<CRegister*> CRegistersDataModel::GetRegistersByIdx(U32 idx) const
{
  QList<CRegister*> registers = m_RegIndex.values(idx);
  std::reverse(registers.begin(), registers.end());
  return registers;
}

// The valid pointer is written at once and must not be null. An address of 0 can be genuine, so
// callers have to test the flag and not the result.
U64 CRegistersDataModel::GetItemAddress(const CRegisterItem* item, bool* valid)
{
  *valid = false;
  if (!item)
    return 0;
  switch (item->Type) {
  case RIT_PERIPHERAL:
    *valid = true;
    return static_cast<const CPeripheral*>(item)->BaseAddress;
  case RIT_ADDRESS_BLOCK:
    // Only a block directly below a peripheral has an address; sub-groups are not climbed as they
    // are for registers.
    if (item->Parent && item->Parent->Type == RIT_PERIPHERAL) {
      *valid = true;
      return static_cast<const CPeripheral*>(item->Parent)->BaseAddress +
             static_cast<const CAddressBlock*>(item)->Offset;
    }
    return 0;
  case RIT_REGISTER:
    if (const CRegisterItem* peripheral = PeripheralOf(item)) {
      *valid = true;
      // The offset counts from the peripheral even inside sub-groups: base 0x40010000 and offset
      // 0x0C give 0x4001000C.
      return static_cast<const CPeripheral*>(peripheral)->BaseAddress +
             static_cast<const CRegister*>(item)->AddressOffset;
    }
    return 0;
  case RIT_FIELD:
    // A field has the address of the register holding it, whatever its bit position.
    return GetItemAddress(item->Parent, valid);
  default:
    return 0;
  }
}

QString CRegistersDataModel::GetReadActionText(U32 readAction)
{
  switch (readAction) {
  case 1:
    return QStringLiteral("set");
  case 2:
    return QStringLiteral("clear");
  case 3:
    return QStringLiteral("modify");
  case 4:
    return QStringLiteral("modifyExternal");
  default:
    return QStringLiteral("None");
  }
}

// ---- Item model ----

CRegisterItem* CRegistersDataModel::ItemOf(const QModelIndex& index)
{
  // The index must be one of this model's own; a proxy's index carries a different pointer and has
  // to be mapped first.
  return index.isValid() ? static_cast<CRegisterItem*>(index.internalPointer()) : nullptr;
}

QModelIndex CRegistersDataModel::index(int row, int column, const QModelIndex& parent) const
{
  if (row < 0 || column < 0 || column >= kColumnCount)
    return QModelIndex();
  const QList<CRegisterItem*>& items = parent.isValid() ? ItemOf(parent)->Children : m_TopLevel;
  return row < items.size() ? createIndex(row, column, items[row]) : QModelIndex();
}

QModelIndex CRegistersDataModel::parent(const QModelIndex& child) const
{
  const CRegisterItem* item = ItemOf(child);
  if (!item || !item->Parent)
    return QModelIndex();
  // Row must equal the item's position in its parent's list, otherwise index() and parent()
  // contradict each other and views lose their place.
  return createIndex(item->Parent->Row, 0, item->Parent);
}

int CRegistersDataModel::rowCount(const QModelIndex& parent) const
{
  // By Qt's convention only column 0 has children; the other columns report none.
  if (parent.isValid() && parent.column() != 0)
    return 0;
  return parent.isValid() ? ItemOf(parent)->Children.size() : m_TopLevel.size();
}

int CRegistersDataModel::columnCount(const QModelIndex&) const
{
  return kColumnCount;
}

bool CRegistersDataModel::hasChildren(const QModelIndex& parent) const
{
  return rowCount(parent) > 0;
}

QModelIndex CRegistersDataModel::IndexOf(const CRegisterItem* item, int column) const
{
  // createIndex takes a non-const pointer, hence the cast; the item itself is not changed here.
  return item ? createIndex(item->Row, column, const_cast<CRegisterItem*>(item)) : QModelIndex();
}
