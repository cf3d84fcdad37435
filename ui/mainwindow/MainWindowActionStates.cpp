// Which of the main window's commands are available, enabled and visible,
// recomputed from the session state after every change of it. A command
// that is not available is refused by the command layer.
#include "ui/mainwindow/MainWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/Project.h"
#include "device/CorePluginHost.h"
#include "device/Device.h"
#include "ui/source/SourceWindow.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <vector>

namespace {

// What an action's visible flag follows.
enum class Shown { Yes, Keep, Hidden, When };

// Snapshot taken once at the top of UpdateActions, so that all rules of one pass judge the same
// state. The defaults matter: a field that is not filled in reads as "no".
struct SessionState {
  bool plugin = false;
  bool connected = false;
  bool halted = false;
  bool projectOpen = false;
  bool projectModified = false;
  bool documentsOpen = false;
  bool activeDocModified = false;
  bool anyDocModified = false;
  bool pcLocationKnown = false;
  U32 breakpoints = 0;
  U32 dataBreakpoints = 0;
  U32 tracepoints = 0;
};

// True when the command's action holds a valid QVariant in its data, which serves as the argument
// the command would act on. A command without an action counts as having none.
bool ArgumentPending(int command)
{
  const QAction* action = GetCommandAction(command);
  return action && action->data().isValid();
}

// available A and enabled E: marker A, enabled A && E.
void Set(int command, bool available, bool enabled, Shown shown, bool visible = true)
{
  // Commands without an action are skipped, so callers may list ids freely.
  QAction* action = GetCommandAction(command);
  if (!action)
    return;
  SetActionAvailable(action, available);
  // Availability caps the enabled state. With the plug-in loaded but no connection,
  // Set(kDebugStop, true, false, ...) leaves the command available while its action is greyed.
  action->setEnabled(available && enabled);
  // Shown::Keep matches no branch, so the flag stays as other code left it. The visible argument
  // counts only for Shown::When.
  if (shown == Shown::Yes)
    action->setVisible(true);
  else if (shown == Shown::Hidden)
    action->setVisible(false);
  else if (shown == Shown::When)
    action->setVisible(visible);
}

// Besides enabling, this makes the actions visible again, so a command that must stay hidden
// cannot go in these lists.
void Always(std::initializer_list<int> commands)
{
  for (int n : commands)
    Set(n, true, true, Shown::Yes);
}

// Both ends are included and the ids between them are taken as consecutive. An id inserted into
// such a range in the command table is switched on here without being named.
void AlwaysRange(int first, int last)
{
  for (int n = first; n <= last; ++n)
    Set(n, true, true, Shown::Yes);
}

}  // namespace

void CMainWindow::UpdateActions()
{
  // The base class runs first, so that the settings below have the last word on any action both
  // touch.
  CWindow::UpdateActions();
  CDevice* device = CDevice::Instance();
  CProject* project = CProject::Instance();
  SessionState s;
  s.plugin = IsCorePluginLoaded();
  s.connected = device->Connected;
  s.halted = device->Halted;
  s.projectOpen = project->IsLoaded();
  s.projectModified = project->IsModified();
  // Without a source window the four document flags stay false: Save is then unavailable, and Save
  // All depends on the project alone.
  if (m_sourceWindow) {
    s.documentsOpen = m_sourceWindow->GetDocumentCount() > 0;
    s.activeDocModified = m_sourceWindow->GetActiveFile().unsaved;
    s.anyDocModified = m_sourceWindow->HasDocumentWithUnsavedChanges();
    s.pcLocationKnown = m_sourceWindow->GetPCLocation().IsUsable();
  }
  s.breakpoints = device->GetBreakpointCount();
  // GetWatchpoints gets a bare pointer and no size, so the buffer must hold the maximum. Only the
  // returned count is used and the entries are dropped; the tracepoints below work the same way.
  std::vector<WP> wps(kMaxWatchpoints);
  s.dataBreakpoints = device->GetWatchpoints(wps.data());
  std::vector<TP> tps(kMaxTracepoints);
  s.tracepoints = device->GetTracepoints(tps.data());

  // 1. Recent-file menus.
  if (QMenu* menu = findChild<QMenu*>("menuFileRecentProjects"))
    menu->setEnabled(!m_recentProjects.isEmpty());
  if (QMenu* menu = findChild<QMenu*>("menuFileRecentPrograms"))
    menu->setEnabled(!m_recentPrograms.isEmpty());

  // 2, 3. File, edit, find and tools commands.
  Always({kFileNewProject, kFileNewProjectWizard, kFileClose, kFileCloseAll, kFileCloseAllButThis,
          kFileCloseAllUnedited, kFileFind, kFileExit});
  // The condition is passed as availability, not as the enabled flag, so the command itself is
  // refused when there is nothing to save, not just its menu entry greyed.
  Set(kFileSave, s.documentsOpen && s.activeDocModified, true, Shown::Yes);
  Set(kFileSaveProjAs, s.projectOpen, true, Shown::Yes);
  // Either half is enough: a modified project with no document open still makes Save All
  // available.
  Set(kFileSaveAll, (s.projectOpen && s.projectModified) || (s.documentsOpen && s.anyDocModified), true, Shown::Yes);
  // Available but never shown by this pass, so the command can still run without a visible entry
  // of its own.
  Set(kFileOpenRecentProgram, true, true, Shown::Hidden);
  Always({kEditCopy, kEditPreference, kEditSysVar, kEditColor, kEditFont});
  Set(kEditDisplayFormat, true, true, Shown::Keep);
  Always({kFindText, kFindFunc, kFindGlobalData, kToolsKestrelSettings, kToolsTraceSettings,
          kFileExportDisassembly, kToolsPreferences, kToolsSysVars});

  // 4. The connection controls.
  EnableConnectModeControls(s.plugin && !s.connected);
  // With the plug-in loaded, one of the two groups is on, depending on the connection; without it
  // both are off.
  EnableResetModeControls(s.plugin && s.connected);

  // 5. Debug commands.
  const bool p = s.plugin;
  // In this block availability mostly follows the plug-in alone, while the connection and halt
  // state only grey or hide the action.
  Set(kDebugStop, p, s.connected, Shown::When, s.connected);
  Set(kDebugContinue, p, s.connected && s.halted, Shown::When, s.halted);
  // Continue and Halt test the same flag in opposite senses, so one of the pair is visible at a
  // time. Connected and halted shows Continue enabled; not connected and not halted shows Halt,
  // but greyed.
  Set(kDebugHalt, p, s.connected && !s.halted, Shown::When, !s.halted);
  for (int n : {kDebugStepInto, kDebugStepOver, kDebugStepOut})
    Set(n, p, s.connected && s.halted, Shown::Yes);
  // These three are enabled by the argument stored in their action, so whoever sets or clears that
  // data must have UpdateActions run again for the change to show.
  Set(kDebugSetNextPC, p, ArgumentPending(kDebugSetNextPC), Shown::Yes);
  Set(kDebugSetNextStmnt, p, ArgumentPending(kDebugSetNextStmnt), Shown::Yes);
  Set(kDebugRunTo, p, ArgumentPending(kDebugRunTo), Shown::Yes);
  for (int n : {kDebugReadIntoInstCache, kDebugConnect, kDebugDisconnect, kDebugDownload})
    Set(n, p, true, Shown::Yes);
  Set(kDebugDownloadReset, p, true, Shown::Keep);
  // The two mode commands do not depend on the plug-in, unlike the rest of the debug group.
  Set(kDebugSetResetMode, true, true, Shown::Yes);
  Set(kDebugSetConnectMode, true, true, Shown::Yes);
  for (QToolButton* b : {m_buttonConnect, m_buttonConnectMenu}) {
    if (b)
      b->setVisible(!s.connected);
  }
  if (m_buttonConnect)
    m_buttonConnect->setDown(false);
  // Only the status tip and visibility are set here; availability and the enabled state of this
  // command are left alone.
  if (QAction* start = GetCommandAction(kDebugStart)) {
    start->setStatusTip(QStringLiteral("Start Debugging"));
    start->setVisible(!s.connected);
  }

  // 6. Help, script, window, tool-bar, project, view, watch, graph,
  // breakpoint, trace, target and execution commands.
  Always({kHelpAbout, kHelpCommands, kScriptExec, kScriptDefineConst});
  AlwaysRange(kWindowShowRegisters, kWindowShowPowerGraph);
  Always({kWindowShow, kWindowClose, kWindowCloseAll, kWindowDock, kWindowUndock, kWinSetDisplayFormat,
          kWindowAdd, kWindowRemove, kWindowClear});
  Always({kToolbarShow, kToolbarClose, kToolbarShowFile, kToolbarShowDebug, kToolbarShowViews});
  // The project commands by index: 101 to 129.
  for (int n : {101, 102, 105, 106, 108, 120})
    Set(n, !s.connected, true, Shown::Yes);
  // Unlike the project commands above, which become unavailable during a connection, these stay
  // available throughout. The ids are plain numbers, so renumbering the command table means
  // changing these lists too.
  for (int n : {104, 107, 119, 121, 122, 127, 128, 129})
    Set(n, true, true, Shown::Yes);
  AlwaysRange(109, 118);
  AlwaysRange(123, 125);
  Set(126, true, true, Shown::Keep);
  Always({kViewData, kViewMemoryMap, kViewSource, kViewDisassembly, kViewLine, kViewNextResult, kViewPrevResult,
          kWindowShowFullScreen, kSrcViewNextObsvPoint, kSrcViewPrevObsvPoint});
  // The argument decides only whether the entry is seen; the command stays available without one.
  Set(kViewCalLGraph, true, true, Shown::When, ArgumentPending(kViewCalLGraph));
  for (int n : {kViewInstrTrace, kViewMemory, kViewPC})
    Set(n, s.connected, true, Shown::When, s.connected);
  // An unknown PC location hides the entry but does not make the command unavailable; only a lost
  // connection does that.
  Set(kViewPCLine, s.connected, true, Shown::When, s.connected && s.pcLocationKnown);
  Always({kWatchAdd, kWatchInsert, kWatchRemove, kDataGraphAdd});
  // The "clear all" commands are available only while there is something to clear: a count of 0
  // turns them off, 1 turns them on.
  Set(kBreakClearAll, s.breakpoints > 0, true, Shown::Yes);
  Set(kBreakClearAllOnData, s.dataBreakpoints > 0, true, Shown::Yes);
  AlwaysRange(kBreakSetOnSrc, kBreakSetEx);
  Always({kBreakClear, kBreakEnable, kBreakDisable});
  Always({kTraceSetPoint, kTraceClearPoint, kTraceEnablePoint, kTraceDisablePoint});
  Set(kTraceClearAllPoints, s.tracepoints > 0, true, Shown::Yes);
  Always({kTargetSetReg, kTargetGetReg, kTargetWriteU32, kTargetWriteU16, kTargetWriteU8, kTargetReadU32,
          kTargetReadU16, kTargetReadU8, kTargetFillMemory, kTargetSaveMemory, kTargetLoadMemory,
          kTargetSetAccessWidth, kTargetLoadMemoryMap, kTargetAddMemorySegment});
  Always({kExecDownload, kDebugExec});

  // 7. The two texts the main window keeps.
  UpdateActionTextFileSave();
  UpdateActionTextWindowShowFullScreen();
}
