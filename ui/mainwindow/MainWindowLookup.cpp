// The main window's walks over its debug windows: finding one by name or by
// the focus, asking whether any needs target memory while the program runs
// (and, when the target can only emulate that, asking the user), setting an
// item's display format, and handing fonts and preferences to every window.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/Project.h"
#include "commands/SysVarStorage.h"
#include "commands/SysVars.h"
#include "core/TextUtils.h"
#include "core/ui/Fonts.h"
#include "device/Device.h"
#include "ui/data/SymbolsWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/MessageBoxes.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TableModel.h"
#include "ui/source/SourceWindow.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QCheckBox>
#include <QUrl>

#include <memory>

namespace {

constexpr int kLookupFontCount = 11;
constexpr U8 kBMAEmulated = 2;

// Our page on memory accesses while the target runs, from the source tree
// the program was built from; the relative name the connection notice uses
// when that tree is gone.
QString BMADocumentationUrl()
{
  const QString page = QStringLiteral(TARSUS_DOCS_DIR "/Memory_accesses.md");
  if (!QFileInfo::exists(page))
    return QStringLiteral("docs/Memory_accesses.md");
  return QUrl::fromLocalFile(page).toString();
}

QString BMAQuestionText()
{
  return QStringLiteral("Debugging features have been activated that require memory<br>"
                        "to be accessed periodically while the program is running.<br><br>"
                        "The target does not support memory access during program execution.<br>"
                        "Kestrel has to stop the CPU for a short period of time when accessing<br>"
                        "memory (background memory access emulation).<br><br>"
                        "For details, refer to <a href=\"%1\">Memory accesses while the target runs</a>"
                        "<br><br>Enable background memory access emulation?")
    .arg(BMADocumentationUrl().toHtmlEscaped());
}

// A preference's value as its window receives it: a 64-bit kind whole, any
// other number zero-extended from its 32 bits, a text as 0.
I64 PreferenceValueForWindows(const SYSVAR* entry)
{
  if (!entry || !entry->value || SysVarIsString(entry))
    return 0;
  return static_cast<I64>(SysVarLoadNumber(entry, entry->value));
}

}  // namespace

CWindow* CMainWindow::FindWindow(QString name, bool visibleOnly) const
{
  name = Unquote(name);
  // Matches whose visibility equals the flag go in front, the others behind.
  QList<CWindow*> matches;
  for (CWindow* window : m_windows) {
    const bool visible = window->IsVisible();
    if (visibleOnly && !visible)
      continue;
    if (!window->IsMatched(name))
      continue;
    if (visible == visibleOnly)
      matches.prepend(window);
    else
      matches.append(window);
  }
  return matches.value(0, nullptr);
}

CWindow* CMainWindow::GetFocusWindow()
{
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (auto* window = qobject_cast<CWindow*>(w))
      return window;
  }
  return nullptr;
}

QList<CSymbolsWindow*> CMainWindow::GetSymbolsWindows() const
{
  QList<CSymbolsWindow*> windows;
  for (CWindow* window : m_windows) {
    if (auto* symbols = qobject_cast<CSymbolsWindow*>(window))
      windows << symbols;
  }
  return windows;
}

bool CMainWindow::IsActionInActiveContext(const QAction* action) const
{
  // A stand-in belongs to a window not yet built: its key (the "=" of a
  // zoom) stays with the widget it was typed into, a source document.
  if (!action || m_standInActions.contains(const_cast<QAction*>(action)))
    return false;
  QMainWindow* owner = nullptr;
  for (QWidget* w = action->parentWidget(); w && !owner; w = w->parentWidget())
    owner = qobject_cast<QMainWindow*>(w);
  if (!owner)
    return false;
  if (owner == this || owner == m_sourceWindow)
    return true;
  auto* window = qobject_cast<CWindow*>(owner);
  return window ? window->HasFocus() : owner->hasFocus();
}

bool CMainWindow::IsBackgrMemAccRequired() const
{
  for (const CWindow* window : m_windows) {
    if (window != this && window->IsOpen() && window->IsBackgrMemAccRequired())
      return true;
  }
  return false;
}

void CMainWindow::CheckBackgroundMemoryAccess(bool aboutToResume)
{
  const CDevice* device = CDevice::Instance();
  if (!device->Connected.load() || (!aboutToResume && device->Halted.load()))
    return;
  if (IsBackgrMemAccRequired() && !CDevice::IsBMAAvailable())
    AskForBMAEmulation();
}

void CMainWindow::AskForBMAEmulation()
{
  // The box runs an event loop in which the periodic update comes again.
  if (m_bmaQuestionOpen)
    return;
  if (CDevice::Instance()->Caps[HW_CAP_BMA].load() != kBMAEmulated ||
      SysVarIsOverridden(GetSysVar(VAR_ALLOW_BMA_EMULATION)))
    return;
  m_bmaQuestionOpen = true;
  std::unique_ptr<CMessageBox> box(CreateMessageBox(QStringLiteral("Background Memory Access Emulation"),
                                                    BMAQuestionText(), DNSA_PERMANENT, QString(),
                                                    QDialogButtonBox::Yes | QDialogButtonBox::No, Qt::RichText));
  box->Exec();
  const int answer = box->GetResult();
  const bool doNotShowAgain = box->GetCheckBox()->isChecked();
  // The project keeps the answer; a suppressed box would answer Yes next
  // time, even after a No.
  box->ForgetMessageTimeout();
  box.reset();
  m_bmaQuestionOpen = false;
  // A box closed without an answer enables nothing; the variable takes no 2.
  const int allow = answer == 1 ? 1 : 0;
  if (doNotShowAgain) {
    const QString project = CProject::Instance()->GetFilePath();
    if (!project.isEmpty())
      CProject::Instance()->StoreSysVarSetting(project, VAR_ALLOW_BMA_EMULATION, allow);
  }
  SetCommandArgs(kEditSysVar, QStringLiteral("VAR_ALLOW_BMA_EMULATION"), QString::number(allow));
  PerformCommand(kEditSysVar);
}

int CMainWindow::ApplyItemDisplayFormat(CWindow* window, const QString& name, int format)
{
  auto* view = qobject_cast<CModelViewWindow*>(window);
  if (!view)
    return -1;
  const QModelIndex index = view->GetModelIndex(name, Qt::CaseSensitive);
  if (!index.isValid())
    return -1;
  view->SetItemData(index, ITEM_ROLE_DISPLAY_FORMAT, static_cast<U32>(format), false, true);
  return 0;
}

void CMainWindow::ApplyGUIFontsToDebugWindows()
{
  for (CWindow* window : m_windows) {
    for (int id = 0; id < kLookupFontCount; ++id) {
      QFont font = GetFont(id);
      if (id == 0) {
        if (CDockWindow* dock = window->GetDock()) {
          dock->setFont(font);
          dock->setMinimumSize(dock->GetTitleSize());
        }
      }
      window->SetFont(id, font);
    }
  }
}

void CMainWindow::ApplyUserPreferencesToDebugWindows()
{
  for (int id = PREF_SHOW_EXPANSION_BAR; id <= PREF_BIN_BLOCK_SEPARATOR; ++id)
    ApplyUserPreferenceToDebugWindows(id, PreferenceValueForWindows(GetSysVar(id)));
}

void CMainWindow::ApplyUserPreferenceToDebugWindows(int id, I64 value)
{
  for (CWindow* window : m_windows) {
    window->SetPreference(id, value);
    window->Repaint();
  }
}
