/*
 * Makes the task in the chosen row the debugger's context and takes that back when the target's
 * state changes. A selection is mapped from the view's row to the model's, its task id is parsed,
 * and SelectTask has the plug-in read the registers, which then go to the call stack and the
 * device. Resume, step and halt all pass through ForgetSelection, which returns to the CPU's
 * context. The window keeps just the chosen row; which task is selected is kept by the RTOS
 * plug-in.
 */
#include "ui/dialogs/TaskWindow.h"

#include "core/ErrorTable.h"
#include "core/MessageOutput.h"
#include "core/RegisterNameSource.h"
#include "core/ui/Colors.h"
#include "device/CoreModule.h"
#include "device/CoreRegSets.h"
#include "device/CoreRegisters.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "ui/dialogs/PluginDataModel.h"
#include "ui/framework/SortFilter.h"
#include "values/CallFrame.h"
#include "values/CallStack.h"

#include <QColor>
#include <QPalette>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kRegNamesSize = 4000;
constexpr int kCoreNameSize = 64;
constexpr int kTooManyRegisters = 90;

}  // namespace

CTaskWindow::CTaskWindow(QWidget* parent, const QString& name, Qt::WindowFlags flags)
    : CPluginWindow(parent, name, flags)
{
}

// Works on the register set that Core hands out, not on one of its own. *out is written on success
// only.
int CTaskWindow::ReadTaskRegs(U32 task, CORE_REG_SET* out)
{
  if (!out)
    return -1;
  QStringList names = GetCoreRegisterNames();
  const int coreCount = int(Core::GetStaticInfo().regCount);
  // Names beyond the core's register count are reported and cut off, and the read goes on with the
  // rest.
  if (names.size() > coreCount) {
    char text[256];
    LogError(QString::fromUtf8(ERR_Format(kTooManyRegisters, text, sizeof text)));
    names = names.mid(0, coreCount);
  }
  CORE_REG_SET* set = Core::GetTaskRegSet();
  if (!set || !set->values || !set->status)
    return -1;
  // Clears what an earlier task left, so old values cannot pass for this task's.
  Core::ResetRegSet(set);
  // The smaller of both counts, so the plug-in is not asked for more registers than the set holds.
  const U32 count = std::min<U32>(U32(names.size()), set->count);
  char coreName[kCoreNameSize] = "";
  const CORE_PLUGIN_API* core = Core::GetPluginApi();
  // Without this function the core name stays empty and the read still goes ahead.
  if (core && core->GetCoreName)
    core->GetCoreName(CDevice::Instance()->GetTargetDeviceInfo().CoreId, coreName, sizeof coreName);
  char regNames[kRegNamesSize] = "";
  const QByteArray joined = names.mid(0, int(count)).join(QLatin1Char(',')).toLatin1();
  // The buffer starts zeroed and its last byte is never copied to, so the list is terminated even
  // when cut.
  std::strncpy(regNames, joined.constData(), sizeof regNames - 1);
  if (RTOSPlugin_GetTaskRegs(task, coreName, reinterpret_cast<U8*>(set->values), set->status, regNames, count) != 0)
    return -1;
  *out = *set;
  return 0;
}

void CTaskWindow::SelectTask(U32 task)
{
  CDevice* device = CDevice::Instance();
  if (task == 0) {
    // Forgetting runs on every resume, step and halt; with no task selected it ends here and
    // leaves the device alone.
    if (RTOSPlugin_GetSelectedTask() == 0)
      return;
    RTOSPlugin_SetSelectedTask(0);
    CDeviceDataManager::SetTaskContextShown(false);
    device->SetTargetExecStateAsync(0, 0);
    return;
  }
  CORE_REG_SET regs{};
  // Halted is tested after the read, so a target found running by then does not get a task
  // context.
  if (ReadTaskRegs(task, &regs) != 0 || !device->Halted.load())
    return;
  RTOSPlugin_SetSelectedTask(task);
  CDeviceDataManager::SetTaskContextShown(true);
  CCallStack* stack = CCallStack::Instance();
  // Has to precede GetFrame, because the PC and SP sent to the device are taken from the top frame
  // built on these registers.
  stack->SetTopFrameRegs(&regs);
  const CCallFrame& top = stack->GetFrame(0, 0);
  device->SetTargetExecStateAsync(GetFramePC(top), GetFrameSP(top));
}

int CTaskWindow::GetCurrentTaskRow() const
{
  const int rows = GetTableRowCount();
  for (int row = 0; row < rows; ++row) {
    if (!GetCellIcon(row, 0).isNull())
      return row;
  }
  return -1;
}

// Sorting and filtering make view and model rows differ. Cell texts and colours are addressed by
// model row, so that is what m_selectedRow holds.
int CTaskWindow::MapToModelRow(int viewRow) const
{
  const CSortFilter* proxy = GetProxy();
  if (viewRow < 0 || !proxy)
    return -1;
  const QModelIndex source = MapToSource(proxy->index(viewRow, 0));
  return source.isValid() ? source.row() : -1;
}

// Repaints all rows, which also removes the colour of the row chosen before. Without focus, a
// selected row that is the running task stays uncoloured.
void CTaskWindow::UpdateRowColors()
{
  const int rows = GetTableRowCount();
  const int columns = GetTableColumnCount();
  const int running = GetCurrentTaskRow();
  const QColor base = palette().color(QPalette::Base);
  for (int row = 0; row < rows; ++row) {
    QColor color = base;
    if (row == m_selectedRow) {
      if (HasFocus())
        color = GetPrefColor(COLOR_SELECTION_HIGHLIGHT);
      else if (row == running)
        color = base;
      else if (IsActive())
        color = GetPrefColor(COLOR_CALL_SITE_ACTIVE);
      else
        color = GetPrefColor(COLOR_CALL_SITE_INACTIVE);
    }
    for (int column = 0; column < columns; ++column)
      SetColor(row, column, color.name());
  }
}

void CTaskWindow::OnSelectionChanged(const QModelIndex& current, const QModelIndex& previous)
{
  m_selectedRow = current.isValid() ? MapToModelRow(current.row()) : -1;
  // No row (the plug-in refilling the table): the CPU's context, without
  // asking the plug-in from inside its own update.
  U32 task = 0;
  if (m_selectedRow >= 0) {
    bool ok = false;
    const QString text = GetCellText(m_selectedRow, 0).trimmed();
    const bool prefixed = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    // "0x1F" and "1F" both give 31. Text that is not hexadecimal counts as no task, and so does
    // the current task, whose registers are the CPU's own.
    task = text.mid(prefixed ? 2 : 0).toUInt(&ok, 16);
    if (!ok || task == RTOSPlugin_GetCurrTaskID())
      task = 0;
  }
  SelectTask(task);
  UpdateRowColors();
  CPluginWindow::OnSelectionChanged(current, previous);
}

void CTaskWindow::OnFocusChanged(bool hasFocus)
{
  UpdateRowColors();
  CPluginWindow::OnFocusChanged(hasFocus);
}

void CTaskWindow::ForgetSelection()
{
  // The view's row goes too, so that choosing the same row again is a choice.
  ClearCurrentIndex();
  m_selectedRow = -1;
  SelectTask(0);
}

void CTaskWindow::OnDeviceResumeDone(RESUME_MODES mode)
{
  // Done before the base class reacts, so its handler no longer meets a selected task.
  ForgetSelection();
  CPluginWindow::OnDeviceResumeDone(mode);
}

void CTaskWindow::OnDeviceStepped(U32 pc)
{
  ForgetSelection();
  CPluginWindow::OnDeviceStepped(pc);
}

void CTaskWindow::OnDeviceHaltDone(U32 pc, HALT_REASONS reason)
{
  ForgetSelection();
  CPluginWindow::OnDeviceHaltDone(pc, reason);
}
