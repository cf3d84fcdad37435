// The states of the source window's actions as the cursor and the target
// move: visible, enabled and available (the command layer's mark), checked,
// the hot keys that act only where they have an effect, and the arguments
// that commands take from the editor.
#include "ui/source/SourceWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/PrefValues.h"
#include "device/Device.h"
#include "symbols/store/CodeAnalyses.h"
#include "symbols/store/StoreLock.h"
#include "ui/source/SourceEditor.h"

#include <QAction>
#include <QKeySequence>

namespace {

void ShowActionState(QAction* action, bool on)
{
  action->setVisible(on);
  SetActionAvailable(action, on);
}

// The command's own hot key, or none.
void SetActionHotkey(QAction* action, int command, bool withKey)
{
  // An empty QKeySequence takes the shortcut off the action, which leaves the key press to
  // whatever else handles it.
  action->setShortcut(withKey ? QKeySequence(GetCommandHotkey(command)) : QKeySequence());
}

}  // namespace

void CSourceWindow::UpdateActions()
{
  for (QAction* action : {actionSrcLockHeaderBar, actionSrcShowInstEncodings})
    ShowActionState(action, true);
  // setChecked() emits toggled() but not triggered(), so copying the preference into the mark does
  // not run the handler that writes the preference.
  actionSrcLockHeaderBar->setChecked(GetPrefValue(PREF_LOCK_HEADER_BAR) != 0);
  actionSrcShowInstEncodings->setChecked(GetPrefValue(PREF_SHOW_ENCODINGS_SRC) != 0);

  UpdateRunControlActions();
  UpdateExpansionActions();
  UpdateSymbolCommandArgs();
  UpdateIncludeFileAction();

  CDevice* device = CDevice::Instance();
  const I64 source = GetPrefValue(VAR_TRACE_SOURCE);
  // Any value other than 1 or 2 selects the SWO capability, so 0 and 3 both end there. The two
  // counter actions then depend on that one capability alone.
  const int cap = source == 1 ? HW_CAP_TRACE_PINS : source == 2 ? HW_CAP_TRACE_BUFFER : HW_CAP_TRACE_SWO;
  const bool counters = device->Caps[cap].load() != 0;
  for (QAction* action : {actionSrcShowCodeProfile, actionSrcResetCodeProfile})
    ShowActionState(action, counters);
  actionSrcShowCodeProfile->setChecked(GetPrefValue(PREF_SHOW_SRC_CODE_PROFILE) != 0);

  SetCommandArgs(kEditCopy, m_editor->GetSelectedText());
}

void CSourceWindow::UpdateRunControlActions()
{
  if (!m_editor)
    return;
  CDevice* device = CDevice::Instance();
  const bool halted = device->Connected && device->Halted;
  const bool pcKnown = m_pcLocation.IsUsable();
  const DOC_LINE& row = m_editor->GetLine(m_editor->GetCursorTextPos().y());
  bool hasCode = false;
  {
    // The inner block limits the store lock to this lookup, so it is released before any action
    // changes and Qt notifies its listeners.
    SymbolStoreLocker lock;
    hasCode = ElfApi::IsCodeLine(CSrcLoc(m_editor->GetFileNo(), static_cast<U32>(row.lineNumber), 0));
  }
  ShowActionState(actionSrcViewPC, halted && pcKnown);
  for (QAction* action : {actionSrcSetNextStmnt, actionSrcSetNextPC, actionSrcRunToCursor})
    ShowActionState(action, halted && hasCode);
  // Exactly one of the two gets its hot key, chosen by the kind of row under the cursor. If both
  // held the same key, Qt would find it ambiguous and trigger neither.
  SetActionHotkey(actionSrcSetNextStmnt, kSrcSetNextStmnt, row.isSource);
  SetActionHotkey(actionSrcSetNextPC, kSrcSetNextPC, !row.isSource);
}

void CSourceWindow::UpdateExpansionActions()
{
  if (!m_editor)
    return;
  int docLine = m_editor->GetCursorTextPos().y();
  // A row that is not source counts back to the line it belongs to: row 12 with a parentDistance
  // of 3 gives row 9, whose code and expansion state then decide.
  if (!m_editor->GetLine(docLine).isSource)
    docLine -= m_editor->GetLine(docLine).parentDistance;
  const bool hasCode = docLine >= 0 && docLine < m_editor->GetLineCount() && m_editor->LineHasCode(docLine);
  const bool expanded = m_editor->GetLine(docLine).expanded;
  const bool barShown = GetPrefValue(PREF_SHOW_EXPANSION_BAR) != 0;
  for (QAction* action : {actionSrcExpandLine, actionSrcCollapseLine}) {
    // With the bar shown, a line without code keeps both entries visible but unavailable; without
    // the bar they disappear.
    SetActionAvailable(action, hasCode && barShown);
    action->setVisible(barShown);
  }
  for (QAction* action : {actionSrcExpandAllLines, actionSrcCollapseAllLines}) {
    SetActionAvailable(action, barShown);
    action->setVisible(barShown);
  }
  // A line with code offers a key for the one change still possible; a line without code offers
  // neither.
  SetActionHotkey(actionSrcExpandLine, kSrcExpandLine, hasCode && !expanded);
  SetActionHotkey(actionSrcCollapseLine, kSrcCollapseLine, hasCode && expanded);
}
