// The main window's shared operations: its title, the two action texts it
// keeps, where a new program counter is shown, the save and download
// questions, the window lists and the operations over all windows.
#include "ui/mainwindow/MainWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/Project.h"
#include "commands/SysVars.h"
#include "core/AppInfo.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "commands/ConsoleText.h"
#include "device/Device.h"
#include "device/DeviceJobLayouts.h"
#include "device/SemiHost.h"
#include "symbols/store/ElfApi.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/data/MemoryWindow.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/data/SymbolsWindow.h"
#include "ui/dialogs/WarningsDialog.h"
#include "ui/framework/MessageBoxes.h"
#include "ui/framework/WindowRegistry.h"
#include "ui/source/DisassemblyWindow.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceWindow.h"
#include "ui/trace/CodeProfileWindow.h"
#include "ui/trace/InstrTraceWindow.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>

namespace {

// The range is tested on the full 64-bit value, before the cast to int. A value such as 4294967297
// would narrow to 1 and pass for a valid choice; here it becomes -1, as every value outside 0 to 3
// does.
QChar BlockSeparator(I64 value)
{
  return BlockSeparatorForChoice(value >= 0 && value <= 3 ? static_cast<int>(value) : -1);
}

}  // namespace

// The first case that fits wins: application title alone without a project, then the program's
// path while connected, then the project name with a star if modified, then the plain name. A
// connected session with a program therefore shows no star, even for a modified project.
void CMainWindow::UpdateWindowTitle()
{
  const QString appTitle = GetAppTitle(true, true);
  CProject* project = CProject::Instance();
  if (!project->IsLoaded()) {
    SetWindowTitle(appTitle);
    return;
  }
  // Exists() is asked first, so the title can be built without calling Instance() when there is no
  // device.
  const bool connected = CDevice::Exists() && CDevice::Instance()->Connected;
  const QString path = project->GetFilePath();
  QString name;
  if (path.isEmpty())
    name = QStringLiteral("New Project");
  else if (connected)
    name = QFileInfo(path).completeBaseName();
  else
    name = path;
  const QString program = project->GetDataFilePath();
  if (connected && !program.isEmpty())
    SetWindowTitle(appTitle + " - " + program);
  else if (project->IsModified())
    SetWindowTitle(appTitle + " - *" + name);
  else
    SetWindowTitle(appTitle + " - " + name);
}

void CMainWindow::UpdateActionTextFileSave()
{
  QAction* action = GetCommandAction(kFileSave);
  if (!m_sourceWindow || !action)
    return;
  QString text = QStringLiteral("&Save");
  // The file name is added only while the action is available; otherwise the text is the bare
  // "&Save". Without a source window the method has already returned and the old text stays.
  if (IsActionAvailable(action))
    text += " " + m_sourceWindow->GetActiveFile().fileName;
  if (action->text() != text)
    action->setText(text);
}

void CMainWindow::UpdateActionTextWindowShowFullScreen()
{
  QAction* action = GetCommandAction(kWindowShowFullScreen);
  if (action)
    action->setText(windowState().testFlag(Qt::WindowFullScreen) ? "Exit Full Screen" : "Enter Full Screen");
}

// Reacts to a changed preference and stores nothing. For the two code profile ids the value isn't
// used: OnSideBarStateChanged asks the windows what they show, so they must have their new state
// before this call.
void CMainWindow::SetPreference(int id, I64 value)
{
  switch (id) {
  case PREF_SHOW_SRC_CODE_PROFILE:
  case PREF_SHOW_ASM_CODE_PROFILE:
    OnSideBarStateChanged();
    break;
  case PREF_HEX_BLOCK_SEPARATOR:
    SetHexBlockSeparator(BlockSeparator(value));
    break;
  case PREF_DEC_BLOCK_SEPARATOR:
    SetDecBlockSeparator(BlockSeparator(value));
    break;
  case PREF_BIN_BLOCK_SEPARATOR:
    SetBinBlockSeparator(BlockSeparator(value));
    break;
  default:
    break;
  }
}

I64 CMainWindow::PerformAction(int actionId, QVariant v1, QVariant v2, QVariant v3, QVariant v4)
{
  for (CWindow* window : m_windows) {
    // The main window ends its own list.
    if (window == this)
      continue;
    const I64 result = window->PerformAction(actionId, v1, v2, v3, v4);
    // -1 means that the window didn't take the action, and the search goes on. Any other result
    // ends it, 0 included, so the order of m_windows decides when two windows could answer.
    if (result != -1)
      return result;
  }
  return -1;
}

void CMainWindow::ShowPC(U32 pc)
{
  // While the target waits for input, the user is taken to the terminal and the program counter is
  // shown nowhere.
  if (CSemiHost::Instance()->IsInputInProgress()) {
    if (QAction* terminal = GetCommandAction(kWindowShowTerminal))
      terminal->trigger();
    return;
  }
  // A user typing in the console keeps the focus; neither code window is brought forward.
  if (CConsoleWindow::Exists() && CConsoleWindow::Instance()->HasFocus())
    return;
  DEVICE_BP entry{};
  CDevice::Instance()->GetBreakpoint(&entry, pc);
  const bool inView = m_sourceWindow && m_sourceWindow->HasAddress(pc);
  // An enabled breakpoint in the middle of a line points to a single instruction, so the
  // disassembly is shown even if the address has a source location. This holds only while the
  // source window doesn't have the address.
  if (!inView && !ElfApi::IsLineStart(pc) && entry.State == BP_STATE_ON) {
    ShowPCInDisassembly(pc);
    return;
  }
  // A focused disassembly window keeps the display, so stepping there doesn't jump to the source.
  // Without that focus, an address with a source location goes to the source window, which also
  // becomes the active one that StepTarget looks at.
  const bool disassemblyFocused = m_disassemblyWindow && m_disassemblyWindow->HasFocus();
  if (!disassemblyFocused && ElfApi::HasSrcLoc(pc) && m_sourceWindow) {
    m_sourceWindow->setFocus();
    SetActiveCodeWindow(m_sourceWindow);
    return;
  }
  ShowPCInDisassembly(pc);
}

void CMainWindow::ShowPCInDisassembly(U32 pc)
{
  // Set before the window is checked, so the address is recorded even when no disassembly window
  // exists.
  CDisassemblyWindow::SetShownAddress(pc);
  if (!m_disassemblyWindow)
    return;
  m_disassemblyWindow->Update(pc);
  ShowWindow(m_disassemblyWindow);
  m_disassemblyWindow->Repaint();
}

bool CMainWindow::IsTraceWindowOpen() const
{
  for (CWindow* w : {m_instTraceWindow, m_codeProfileWindow, m_timelineWindow})
    if (w && w->IsOpen())
      return true;
  return false;
}

bool CMainWindow::IsCodeProfileShown() const
{
  // The disassembly view's counters need the profile as much as the source's.
  const auto* disassembly = qobject_cast<CDisassemblyWindow*>(m_disassemblyWindow.data());
  return (m_sourceWindow && m_sourceWindow->IsCodeProfileShown()) ||
         (disassembly && disassembly->GetSideBar() && disassembly->GetSideBar()->GetShowCounts()) ||
         (m_codeProfileWindow && m_codeProfileWindow->IsOpen());
}

// Returns 0 when there is nothing to save, and hands on each answer other than 1 unchanged.
// QuerySaveAll takes 2 as the wish to stop.
int CMainWindow::QuerySaveProject()
{
  CProject* project = CProject::Instance();
  if (!project->IsModified())
    return 0;
  const int answer = ConfirmSaveProject();
  if (answer != 1)
    return answer;
  // A new project has an empty path, which never exists, so it goes to the Save As command, as
  // does a project whose file is gone from disk. That command's result becomes the answer, so its
  // outcome reaches the caller.
  if (QFileInfo::exists(project->GetFilePath())) {
    project->WriteSystemSettings();
    return 1;
  }
  PerformCommand(kFileSaveProjAs);
  return static_cast<int>(GetCommandResult(kFileSaveProjAs));
}

int CMainWindow::QuerySaveAll()
{
  // The project is asked about first; a 2 there ends the query before the documents are looked at.
  if (QuerySaveProject() == 2)
    return 2;
  if (m_sourceWindow && m_sourceWindow->HasDocumentWithUnsavedChanges())
    return m_sourceWindow->NotifyUserCloseAll();
  return 0;
}

bool CMainWindow::QueryDownloadProgram()
{
  // Override cursors form a stack. One entry is popped so the wait cursor doesn't cover the
  // question, and one is pushed back afterwards, so that whoever set it still finds an entry to
  // restore.
  const bool waiting = QApplication::overrideCursor() != nullptr;
  if (waiting)
    QApplication::restoreOverrideCursor();
  const int answer = ConfirmDownloadProgram();
  if (waiting)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  return answer == 1;
}

void CMainWindow::SetActiveCodeWindow(CWindow* window)
{
  // Needed before the comparisons: a null argument would equal a null m_sourceWindow and the call
  // below would go through it.
  if (!window)
    return;
  if (window == m_sourceWindow) {
    m_sourceWindow->SetActive(true);
    // Source and disassembly are switched as a pair, so that one of them at most is active after a
    // switch. StepTarget relies on this to choose between line and instruction steps.
    if (m_disassemblyWindow)
      m_disassemblyWindow->SetActive(false);
  } else if (window == m_disassemblyWindow) {
    m_disassemblyWindow->SetActive(true);
    if (m_sourceWindow)
      m_sourceWindow->SetActive(false);
  }
}

void CMainWindow::SetActiveMemoryWindow(CWindow* window)
{
  // A window that is no memory window of this main window changes nothing.
  CWindowRegistry& registry = GetWindowRegistry();
  const QList<CWindow*> windows = registry.Numbered(CMemoryWindow::staticMetaObject);
  if (windows.contains(window))
    registry.SetCurrent(&CMemoryWindow::staticMetaObject, window);
  // Of the listed memory windows only the given one is registered as a listener; the others are
  // removed, so a command's text doesn't reach several of them.
  for (CWindow* w : windows) {
    if (w == window)
      CConsoleText::AddCommandListener(w);
    else
      CConsoleText::RemoveCommandListener(w);
  }
}

int CMainWindow::ShowDownloadFailedDialog(int error)
{
  QString line;
  switch (error) {
  case -1: line = QStringLiteral("Kestrel reports an unspecified error"); break;
  case -2: line = QStringLiteral("error during compare phase"); break;
  case -3: line = QStringLiteral("error during program/erase phase"); break;
  case -4: line = QStringLiteral("error during verification phase"); break;
  default: break;
  }
  auto* dialog = new CWarningsDialog(this);
  dialog->GetButtonBox()->setStandardButtons(QDialogButtonBox::Ok);
  dialog->AddWarning(line);
  // The result is copied before the dialog is deleted. Without the delete, the dialog would stay a
  // child of the main window until that is destroyed.
  const int result = dialog->Exec(QStringLiteral("Download failed"),
                                  QStringLiteral("Parts of the program file could not be written."));
  delete dialog;
  return result;
}

void CMainWindow::ClearInstTraceData()
{
  if (auto* trace = qobject_cast<CInstrTraceWindow*>(m_instTraceWindow.data()))
    trace->ClearData();
  if (m_timelineWindow)
    m_timelineWindow->Clear();
}

// Brings tracing in line with what is shown. With a trace or profile view in use and source 1 or
// 2, tracing is enabled and the data collected so far is kept. In every other case, such as an
// open trace window with source 0, the views are emptied, and a disable job is scheduled only if
// the device is tracing.
void CMainWindow::OnSideBarStateChanged()
{
  CDevice* device = CDevice::Instance();
  const bool needed = IsTraceWindowOpen() || IsCodeProfileShown();
  const int source = static_cast<int>(GetPrefValue(VAR_TRACE_SOURCE));
  if (needed && (source == 1 || source == 2)) {
    ScheduleJobFields(*device, JobFields<JT_ENABLE_SIMPLE_TRACE>{});
    return;
  }
  ClearInstTraceData();
  if (auto* profile = qobject_cast<CCodeProfileWindow*>(m_codeProfileWindow.data()))
    profile->ClearData();
  if (device->TraceEnabled)
    ScheduleJobFields(*device, JobFields<JT_DISABLE_SIMPLE_TRACE>{});
}

// Searches the symbols windows among the main window's Qt children, at any depth, and takes the
// first hit. Null means that no window knows the id, so callers must check.
CSymbol* CMainWindow::FindSymbol(U64 id) const
{
  for (CSymbolsWindow* window : findChildren<CSymbolsWindow*>()) {
    if (CSymbol* symbol = window->GetSymbol(id))
      return symbol;
  }
  return nullptr;
}

// Windows that hold derived data need more than a repaint: a model view is invalidated, and a
// memory window drops its cache first, since it would otherwise draw the old bytes again.
void CMainWindow::InvalidateWindows()
{
  for (CWindow* window : m_windows) {
    if (auto* modelView = qobject_cast<CModelViewWindow*>(window)) {
      modelView->Invalidate();
    } else if (auto* memory = qobject_cast<CMemoryWindow*>(window)) {
      memory->InvalidateCache();
      memory->Repaint();
    } else {
      window->Repaint();
    }
  }
}

// Which document changed and how doesn't matter here; the actions are all brought up to date.
void CMainWindow::OnDocStateChanged(U32, bool)
{
  UpdateActions();
}
