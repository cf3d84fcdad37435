// The memory window's commands: Go To with its dialog, the periodic
// refresh interval with its dialog and its switch-off when background
// access goes away, the tool bar, and fill, load and save of a range
// through the memory dialog and the target commands behind them.
#include "ui/data/MemoryWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/ui/WidgetUtils.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "ui/data/MemoryRangeDialogs.h"
#include "ui/framework/Timer.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QToolBar>

#include <memory>

namespace {

const char kWrongCount[] = "wrong parameter count";

// The argument a command left on the action: true with the text when
// there is exactly one; with any other count the action says so.
bool TakeActionArgument(QAction* action, QString* text, bool* given)
{
  *given = false;
  const QVariant data = action->data();
  if (data.type() != QVariant::StringList)
    return true;
  *given = true;
  const QStringList args = data.toStringList();
  if (args.size() != 1) {
    action->setData(QString::fromLatin1(kWrongCount));
    return false;
  }
  *text = args.first();
  return true;
}

}  // namespace

// ---- Go To ----

void CMemoryWindow::OnActionViewAddressTriggered()
{
  if (!actionMemoryViewAddress)
    return;
  QString text;
  bool given = false;
  if (!TakeActionArgument(actionMemoryViewAddress, &text, &given))
    return;
  if (!given) {
    const QString preset = m_View.GetLocationPreset(Core::GetStaticInfo().pcSize, m_LastInputText);
    text = CMemoryWindowForm::AskLocation(this, preset);
    if (text.isEmpty()) {
      actionMemoryViewAddress->setData(0);
      return;
    }
    m_LastInputText = text;
  }
  if (text.isEmpty())
    return;
  if (m_Form.addrBox && m_Form.addrBox->lineEdit())
    m_Form.addrBox->lineEdit()->setText(text);
  OnAddrBoxEditingFinished();
}

// ---- Periodic refresh ----

void CMemoryWindow::OnActionAutoRefreshTriggered()
{
  if (!actionMemoryAutoRefresh)
    return;
  QString text;
  bool given = false;
  if (!TakeActionArgument(actionMemoryAutoRefresh, &text, &given))
    return;
  if (!given && m_Form.refreshRateBox)
    text = m_Form.AskRefreshInterval(this, m_Refresh.GetInterval());
  if (m_Form.refreshRateBox && !text.isEmpty())
    m_Form.ChooseRefreshRate(text);
  UpdateTitle();
}

void CMemoryWindow::SwitchOffAutoRefresh()
{
  if (!m_Form.refreshRateBox || m_Form.IsRefreshOff())
    return;
  LogInfo(QStringLiteral("Memory auto-refresh switched off: hardware does not support background memory access or "
                         "BMA emulation not permitted (see system variable VAR_ALLOW_BMA_EMULATION)"));
  m_Form.SetRefreshOff();
  UpdateTitle();
}

void CMemoryWindow::OnSysVarChanged(int varId, I64 value)
{
  CWindow::OnSysVarChanged(varId, value);
  if (varId != VAR_ALLOW_BMA_EMULATION)
    return;
  const bool available = CDevice::IsBMAAvailable();
  SetFlag(WF_ACTIVATE_ON_HALT, !available);
  SetActive(CDevice::Instance()->Halted.load() || available);
  if (!available)
    SwitchOffAutoRefresh();
}

bool CMemoryWindow::IsBackgrMemAccRequired() const
{
  return m_Refresh.GetInterval() > 0;
}

// ---- Tool bar ----

void CMemoryWindow::OnActionShowToolbarTriggered()
{
  if (m_Form.addrBox && m_Form.addrBox->lineEdit())
    m_Form.addrBox->lineEdit()->setText(FormatHex(GetViewBlock().address, 0, false, false));
  SetToolbarVisible(actionMemoryShowToolbar->isChecked());
}

// ---- Fill, load, save ----

void CMemoryWindow::OnActionFillTriggered()
{
  RunMemoryFillDialog(FindMainWindow(), GetSelectionRange(), GetMemZone());
}

void CMemoryWindow::OnActionLoadTriggered()
{
  RunMemoryLoadDialog(FindMainWindow(), GetSelectionRange(), GetMemZone());
}

void CMemoryWindow::OnActionSaveTriggered()
{
  RunMemorySaveDialog(FindMainWindow(), GetSelectionRange(), GetMemZone());
}
