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
#include "ui/framework/InputDialog.h"
#include "ui/framework/Timer.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QToolBar>

#include <memory>

namespace {

const char kLocationHelp[] = "Address:        \t\t e.g.  0x20000000\n"
                             "Address Range:  \t e.g.  0x20000000,1024\n"
                             "Symbol:         \t\t e.g.  main\n"
                             "Register:       \t\t e.g.  R13\n"
                             "Expression:     \t\t e.g.  (MyStruct*)0x20000000";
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

QString PlainActionText(const QAction* action)
{
  QString text = action->text().remove('&');
  if (text.endsWith(QLatin1String("...")))
    text.chop(3);
  return text;
}

QString HexArg(U64 value, int digits)
{
  return FormatHex(value, digits, true, false);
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
    text = AskLocation();
    if (text.isEmpty()) {
      actionMemoryViewAddress->setData(0);
      return;
    }
    m_LastInputText = text;
  }
  if (text.isEmpty())
    return;
  if (m_AddrBox && m_AddrBox->lineEdit())
    m_AddrBox->lineEdit()->setText(text);
  OnAddrBoxEditingFinished();
}

QString CMemoryWindow::AskLocation()
{
  CInputDialog dialog(this);
  dialog.SetTitle(PlainActionText(actionMemoryViewAddress));
  dialog.setWindowIcon(actionMemoryViewAddress->icon());
  dialog.SetLabel(QStringLiteral("Memory Location:"));
  dialog.SetHelpText(QString::fromLatin1(kLocationHelp));
  dialog.SetTextValue(m_View.GetLocationPreset(Core::GetStaticInfo().pcSize, m_LastInputText));
  return dialog.GetText().trimmed();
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
  if (!given)
    text = AskRefreshInterval();
  if (m_RefreshRateBox && !text.isEmpty()) {
    const int index = m_RefreshRateBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_RefreshRateBox->setCurrentIndex(index >= 0 ? index : m_RefreshRateBox->count() - 1);
  }
  UpdateTitle();
}

QString CMemoryWindow::AskRefreshInterval()
{
  if (!actionMemoryAutoRefresh || !m_RefreshRateBox)
    return QString();
  const int ms = m_AutoUpdateTimer ? m_AutoUpdateTimer->interval() : 0;
  const int bounds[] = {100, 200, 500, 1000, 2000, 5000};
  int row = m_RefreshRateBox->count() - 1;
  for (int i = 0; ms > 0 && i < 6; ++i) {
    if (ms <= bounds[i]) {
      row = i;
      break;
    }
  }
  QStringList items;
  for (int i = 0; i < m_RefreshRateBox->count(); ++i)
    items << m_RefreshRateBox->itemText(i);
  CInputDialog dialog(this);
  dialog.setWindowIcon(actionMemoryAutoRefresh->icon());
  dialog.SetTitle(PlainActionText(actionMemoryAutoRefresh));
  dialog.SetLabel(QStringLiteral("Interval"));
  dialog.SetButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  dialog.SetItems(items, row);
  const QString chosen = dialog.GetItem();
  return dialog.GetResult() != 0 ? chosen : QString();
}

void CMemoryWindow::SwitchOffAutoRefresh()
{
  if (!m_RefreshRateBox || m_RefreshRateBox->currentIndex() == m_RefreshRateBox->count() - 1)
    return;
  LogInfo(QStringLiteral("Memory auto-refresh switched off: hardware does not support background memory access or "
                         "BMA emulation not permitted (see system variable VAR_ALLOW_BMA_EMULATION)"));
  m_RefreshRateBox->setCurrentIndex(m_RefreshRateBox->count() - 1);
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
  return m_AutoUpdateTimer && m_AutoUpdateTimer->interval() > 0;
}

// ---- Tool bar ----

void CMemoryWindow::OnActionShowToolbarTriggered()
{
  if (m_AddrBox && m_AddrBox->lineEdit())
    m_AddrBox->lineEdit()->setText(FormatHex(GetViewBlock().address, 0, false, false));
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
