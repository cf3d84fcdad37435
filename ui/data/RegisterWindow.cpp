/*
 * Runs a register window: a tree view over a register model, with a proxy between them that leaves
 * out the items hidden by the filter. The view's rows are proxy rows, so their indexes are mapped
 * to the source model before an item is read from them. The window also hands the core's register
 * names to a RegisterSet and answers lookups by name or index, largely from the model. Window 0
 * has a special part, as it supplies the register names others ask for. The window count and the
 * task window lookup are shared by all windows.
 */
#include "ui/data/RegisterWindow.h"

#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/RegisterNameSource.h"
#include "core/RegisterSet.h"
#include "core/ui/Icons.h"
#include "device/CoreModule.h"
#include "device/CoreRegisters.h"
#include "device/DataCache.h"
#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "device/DeviceDataManager.h"
#include "device/RegCache.h"
#include "ui/data/RegisterProxyModel.h"
#include "ui/data/RegistersDataModel.h"
#include "ui/dialogs/TaskWindow.h"
#include "ui/framework/ToolTip.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WindowRegistry.h"
#include "values/CallStack.h"

#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QVector>

namespace {

// Raised at the end of the constructor and lowered in the destructor.
int g_windowCount = 0;
// Set through SetTaskWindowLookup. While it is empty, IsCurrentFrameSelected goes by the call
// stack alone.
std::function<const CTaskWindow*()> g_taskWindow;

constexpr int kFormWidth = 220;
constexpr int kFormHeight = 245;

}  // namespace

CRegisterWindow::CRegisterWindow(QWidget* parent, Qt::WindowFlags flags)
    : CModelViewWindow(parent, QStringLiteral("Registers"), flags)
{
  m_model = new CRegistersDataModel(this);
  auto* view = new CTreeView(this);
  setCentralWidget(view);
  SetView(view, false);
  // The proxy is built from both the view and the model, so it comes after them and before
  // SetModel.
  m_proxy = new CRegisterProxyModel(view, m_model);
  SetModel(m_model, m_proxy);

  if (objectName().isEmpty())
    setObjectName(QStringLiteral("RegisterWindow"));
  resize(kFormWidth, kFormHeight);
  // Equal minimum and maximum widths fix the window at 220 pixels; only its height can change.
  setMinimumSize(kFormWidth, 0);
  setMaximumSize(kFormWidth, QWIDGETSIZE_MAX);
  setWindowIcon(GetIcon(QStringLiteral("counter-reset.png")));
  actionRegShowFilterDialog = MakeFormAction(this, "actionRegShowFilterDialog");
  SetFormActionTexts({{actionRegShowFilterDialog, "&Display Registers...", "Select Register Groups to Display",
                       nullptr, ""}});
  SetWindowTitle(GetDisplayName());
  // The name of a named parent replaces the default set above; SetName later gives both the same
  // name.
  if (parentWidget() && !parentWidget()->objectName().isEmpty())
    setObjectName(parentWidget()->objectName());
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  SetColumnFlags(0, 1);
  SetColumnFlags(1, 8);
  SetColumnFlags(2, 8);
  ShowColumn(2, true);
  SetValueColumn(1, true);
  // Names, values and addresses come as groups are opened and read.
  for (int col : {0, 1, 2})
    SetColumnFollowsTexts(col, true);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_ACTIVATE_ON_HALT, true);
  AddActions();
  InitConnections();
  // The task window asks the first register window for its CPU group's names.
  SetCoreRegisterNameSource([] {
    // The window is looked up at each call and nothing is captured, so the function does not
    // depend on the window that installed it. Without a first window it gives an empty list.
    const CRegisterWindow* first = GetInstance(0);
    return first ? first->GetCoreRegNames() : QStringList();
  });

  m_model->Clear();
  m_proxy->ClearFilteredItems();
  UpdateRegisterNameList();
  CModelViewWindow::Clear();
  ++g_windowCount;
}

CRegisterWindow::~CRegisterWindow()
{
  --g_windowCount;
  CWindowRegistry::Leave(this);
  // The view goes with the bases: it must not ask a deleted model.
  if (GetView())
    GetView()->setModel(nullptr);
  // Deleted once the view has let go of it, and nulled because GetDisplayName tests the pointer.
  delete m_proxy;
  m_proxy = nullptr;
}

void CRegisterWindow::InitConnections()
{
  // Qt::UniqueConnection keeps a single connection if this runs again, so one click does not open
  // the dialog twice.
  connect(actionRegShowFilterDialog, &QAction::triggered, this, &CRegisterWindow::OnActionFilterDialogTriggered,
          Qt::UniqueConnection);
  CModelViewWindow::InitConnections();
}

void CRegisterWindow::AddActions()
{
  CModelViewWindow::AddActions();
  addAction(actionRegShowFilterDialog);
}

// ---- Instances ----

CRegisterWindow* CRegisterWindow::GetInstance(int n)
{
  return CWindowRegistry::NewestNumbered<CRegisterWindow>(n);
}

void CRegisterWindow::SetInstances(const QList<CRegisterWindow*>& windows)
{
  CWindowRegistry::SetNewestNumbered(windows);
}

int CRegisterWindow::GetWindowCount()
{
  return g_windowCount;
}

void CRegisterWindow::SetTaskWindowLookup(std::function<const CTaskWindow*()> lookup)
{
  g_taskWindow = std::move(lookup);
}

bool CRegisterWindow::IsMatched(QString input) const
{
  // The bare name without a number means the first window; other texts are left to the base class.
  if (input == QLatin1String("Registers"))
    return GetInstance(0) == this;
  return CModelViewWindow::IsMatched(input);
}

bool CRegisterWindow::IsEmpty() const
{
  // Without a connection the window counts as empty, even if the model still holds rows.
  if (!CDevice::Instance()->Connected.load())
    return true;
  return m_model->rowCount(QModelIndex()) == 0;
}

void CRegisterWindow::Clear()
{
  // The register names are read from the model, so they are handed on again only after it has been
  // cleared.
  m_model->Clear();
  m_proxy->ClearFilteredItems();
  UpdateRegisterNameList();
  CModelViewWindow::Clear();
}

// ---- Name and title ----

void CRegisterWindow::SetName(QString name)
{
  // The parent gets the same name, matching the constructor, which takes over the name of a named
  // parent.
  setObjectName(name);
  if (parentWidget())
    parentWidget()->setObjectName(name);
  UpdateWindowTitle();
}

QString CRegisterWindow::GetDisplayName() const
{
  QStringList texts;
  // Reads the proxy's top rows, so filtered groups do not appear in the title. Empty and repeated
  // texts are left out: rows "A", "B" and "A" in a window named "Registers" give "Registers (A,
  // B)".
  const int rows = m_proxy ? m_proxy->rowCount(QModelIndex()) : 0;
  for (int row = 0; row < rows; ++row) {
    const QString text = m_proxy->index(row, 0).data(Qt::DisplayRole).toString();
    if (!text.isEmpty() && !texts.contains(text))
      texts << text;
  }
  if (texts.isEmpty())
    return GetName();
  return GetName() + QStringLiteral(" (") + texts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

void CRegisterWindow::UpdateWindowTitle()
{
  // The framework's frame text treats a task shown as an outer frame.
  const QString frame = GetSelectedFrameText();
  // With a frame text the title names the frame instead of the groups, as the name, " @ " and the
  // text.
  SetWindowTitle(frame.isEmpty() ? GetDisplayName() : GetName() + QStringLiteral(" @ ") + frame);
}

bool CRegisterWindow::IsCurrentFrameSelected() const
{
  // A frame above 0 is an outer one. Without a task window or a selected task there is nothing
  // more to compare, so the answer is true; otherwise the selected task must also be the current
  // one.
  if (CCallStack::Instance()->GetSelectedFrame() > 0)
    return false;
  const CTaskWindow* tasks = g_taskWindow ? g_taskWindow() : nullptr;
  if (!tasks || tasks->GetSelectedTaskRow() < 0)
    return true;
  return tasks->GetSelectedTaskRow() == tasks->GetCurrentTaskRow();
}

bool CRegisterWindow::IsCurrentTaskSelected() const
{
  return !CDeviceDataManager::IsTaskContextShown();
}

// ---- Register names ----

void CRegisterWindow::SetRegisterSet(RegisterSet* registers)
{
  // Null is accepted, and the update then does nothing. Any other set receives the names at once.
  m_registers = registers;
  UpdateRegisterNameList();
}

void CRegisterWindow::UpdateRegisterNameList()
{
  if (!m_registers)
    return;
  // The project's warnings and default file ask the first window; before a
  // device is configured nothing is read, and nothing is missing either.
  const bool configured = I32(CDevice::Instance()->GetConfigParam(DEV_CONFIG_DEVICE_INDEX)) >= 0;
  if (!GetInstance(0) || GetInstance(0) == this)
    m_registers->SetCpuDescription(HasCpuSvdFile() || !configured);
  // Without a CPU register set the probe's own names stand in.
  if (!HasCpuSvdFile()) {
    m_registers->ListCoreRegisters(Core::GetProbeIndicesOfRegs());
    return;
  }
  QStringList names;
  QStringList aliases;
  // GetCoreRegNames keeps an empty text for a register without a name; such gaps are dropped here
  // because this list does not depend on positions.
  for (const QString& name : GetCoreRegNames()) {
    if (name.isEmpty())
      continue;
    names << name;
    const QString alias = GetRegNameAlias(name);
    if (!alias.isEmpty())
      aliases << alias;
  }
  // The value layer names a core register after its first name, uncut.
  QStringList coreNames;
  const int count = int(Core::GetStaticInfo().regCount);
  // value(0) gives an empty text for a register without names, so a position in coreNames stays
  // equal to the register number.
  for (int reg = 0; reg < count; ++reg)
    coreNames << GetRegNames(reg, false).value(0);
  m_registers->SetNameList(coreNames, names + aliases);
}

QStringList CRegisterWindow::GetCoreRegNames() const
{
  // Gives one entry per core register, empty where the model has no name, so that the position is
  // the register number. Only the part before the first "_" is kept: "R8_FIQ" becomes "R8".
  QStringList names;
  const int count = int(Core::GetStaticInfo().regCount);
  for (int reg = 0; reg < count; ++reg) {
    const QStringList found = GetRegNames(reg, false);
    names << (found.isEmpty() ? QString() : found.first().section(QLatin1Char('_'), 0, 0));
  }
  return names;
}

QString CRegisterWindow::GetRegNameAlias(const QString& name) const
{
  return m_model->GetRegNameAlias(name);
}

QStringList CRegisterWindow::GetRegNames(int reg, bool isKestrelRegIdx) const
{
  return m_model->GetRegNames(reg, isKestrelRegIdx);
}

int CRegisterWindow::GetKestrelRegIdx(const QString& name) const
{
  return m_model->GetRegIdx(name);
}

int CRegisterWindow::MapToLogicRegIdx(const QString& name) const
{
  // Goes from the name to the model's index for it, then searches for the core register that the
  // plug-in maps to that index. If the name has index 10 and register 4 is the first to map to 10,
  // the result is 4.
  const int probe = m_model->GetRegIdx(name);
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  const U32 count = Core::GetStaticInfo().regCount;
  for (U32 reg = 0; reg < count; ++reg) {
    const int mapped = api && api->GetKestrelRegIndex ? int(api->GetKestrelRegIndex(reg)) : -1;
    if (mapped == probe)
      return int(reg);
  }
  return -1;
}

CRegister* CRegisterWindow::GetCPReg(const QString& name) const
{
  // Compares the register's Id, not its name, and case counts. The result is the model's own item
  // and not a copy, so callers must not delete it.
  for (CRegisterItem* item : m_model->GetItemsOfType(RIT_REGISTER)) {
    auto* reg = static_cast<CRegister*>(item);
    if (reg->Id == name)
      return reg;
  }
  return nullptr;
}

// ---- Values ----

U64 CRegisterWindow::GetValue(const QModelIndex& modelIndex, bool& valid) const
{
  // Takes an index of the source model, not of the proxy. Only registers and fields have values;
  // for other items valid stays false and the result is 0.
  valid = false;
  const CRegisterItem* item = CRegistersDataModel::ItemOf(modelIndex);
  if (item && item->Type == RIT_REGISTER)
    return m_model->GetItemValue(item, &valid);
  if (item && item->Type == RIT_FIELD)
    return m_model->GetFieldValue(static_cast<const CRegisterField*>(item), &valid);
  return 0;
}

U64 CRegisterWindow::GetRegValue(int index, bool& valid) const
{
  return m_model->GetRegValue(index, &valid);
}

const CRegisterItem* CRegisterWindow::GetCurrentItem() const
{
  // ItemOf works on source model indexes, hence the mapping from the view's current index.
  return CRegistersDataModel::ItemOf(MapToSource(GetCurrentIndex(0)));
}

U64 CRegisterWindow::GetSelectedItemAddr(bool& valid) const
{
  valid = false;
  const CRegisterItem* item = GetCurrentItem();
  if (!item)
    return 0;
  // A register directly under a peripheral gives its own address. Other registers, and fields,
  // give their value, to be used as an address: a CPU register holding 0x20000000 yields that
  // number.
  if (item->Type == RIT_REGISTER && item->Parent && item->Parent->Type == RIT_PERIPHERAL)
    return CRegistersDataModel::GetItemAddress(item, &valid);
  if (item->Type == RIT_REGISTER)
    return m_model->GetItemValue(item, &valid);
  if (item->Type == RIT_FIELD)
    return m_model->GetFieldValue(static_cast<const CRegisterField*>(item), &valid);
  return 0;
}

void CRegisterWindow::SetRegValues(U32 count, U32* indices, U64* values, U8* status, bool currRegs)
{
  m_model->SetRegValues(count, indices, values, status, currRegs);
}

QModelIndex CRegisterWindow::GetModelIndex(const QString& name, Qt::CaseSensitivity cs) const
{
  // Walks down the view's rows from the top, so rows the proxy leaves out are not found. In each
  // row the shown text is tried first, then the item's name, then a register's alias, and the
  // first row that matches wins. The result is a source model index, as GetValue needs.
  for (QModelIndex row = GetTopLevelIndex(0, 0); row.isValid(); row = GetIndexBelow(row)) {
    const QModelIndex modelIndex = MapToSource(row);
    if (QString::compare(modelIndex.data(Qt::DisplayRole).toString(), name, cs) == 0)
      return modelIndex;
    const CRegisterItem* item = CRegistersDataModel::ItemOf(modelIndex);
    if (!item)
      continue;
    if (QString::compare(item->Name, name, cs) == 0)
      return modelIndex;
    if (item->Type == RIT_REGISTER && QString::compare(static_cast<const CRegister*>(item)->AliasName, name, cs) == 0)
      return modelIndex;
  }
  return QModelIndex();
}

bool CRegisterWindow::ShowRegisterTooltip(const QString& name, int delay)
{
  const CRegisterWindow* first = GetInstance(0);
  // The first window answers for register names; this window stands in when there is none.
  const int index = (first ? first : this)->GetKestrelRegIdx(name);
  if (index < 0)
    return false;
  bool valid = false;
  // The model's value is used if it is valid; otherwise the register is read through
  // CDeviceDataManager, where 0 means success. If that fails too, both lines show "?" and the
  // tooltip still appears, so true means that the name is known, not that a value was read.
  U64 value = m_model->GetRegValue(index, &valid);
  if (!valid)
    valid = CDeviceDataManager::ReadReg(this, U32(index), &value) == 0;
  const bool blocks = GetPrefValue(PREF_SHOW_HEX_BLOCKS) != 0;
  CToolTip* tip = CToolTip::Instance();
  tip->m_Title = name;
  tip->SetNameValueLists({QStringLiteral("Dec"), QStringLiteral("Hex")},
                         {valid ? FormatDecimalU64(value, blocks) : QStringLiteral("?"),
                          valid ? FormatHex(value, 8, true, blocks) : QStringLiteral("?")});
  tip->ShowAt(QCursor::pos(), delay);
  return true;
}

// ---- The probe's register list ----

int CRegisterWindow::FillRegisterList()
{
  // Builds a list in which position r holds the plug-in's index for register r, and hands it to
  // CDeviceDataManager. The result is the number of entries, or 0 with nothing handed over when
  // there are no registers or the plug-in offers no mapping.
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  const U32 count = Core::GetRegArrayCount();
  if (count == 0 || !api || !api->GetKestrelRegIndex)
    return 0;
  QVector<U32> list(static_cast<int>(count));
  for (U32 r = 0; r < count; ++r)
    list[static_cast<int>(r)] = api->GetKestrelRegIndex(r);
  CDeviceDataManager::SetRegisterList(list.constData(), count);
  return static_cast<int>(count);
}

void CRegisterWindow::RefreshCaches()
{
  // Resets a data cache zone along with the register cache, so that neither is refreshed without
  // the other.
  DataCache_ResetZone(DataCache_FindZone(""));
  RegCache_Invalidate();
}
