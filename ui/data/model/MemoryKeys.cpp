/*
 * Looks a key up in a table giving its action with and without Ctrl, then runs cursor moves
 * through a second table of CMemoryView member pointers. A key the first table lacks keeps the
 * default action, Type. The second is indexed by enumerator, so it depends on the order of
 * MemoryKeyAction.
 */
#include "ui/data/model/MemoryKeys.h"

#include "ui/data/model/MemoryView.h"

#include <Qt>

namespace {

struct KeyEntry {
  int key;
  MemoryKeyAction plain;
  MemoryKeyAction ctrl;
  // Only passed on in the command: RunMemoryKeyMove does not check it, so the caller must.
  bool needsMove;
};

// Home and End move whether or not the view can; the arrows and pages only
// when it can.
const KeyEntry kKeys[] = {
  {Qt::Key_Up, MemoryKeyAction::CursorUp, MemoryKeyAction::CursorUp, true},
  {Qt::Key_Down, MemoryKeyAction::CursorDown, MemoryKeyAction::CursorDown, true},
  {Qt::Key_Left, MemoryKeyAction::CursorLeft, MemoryKeyAction::CursorLeft, true},
  {Qt::Key_Right, MemoryKeyAction::CursorRight, MemoryKeyAction::CursorRight, true},
  {Qt::Key_PageUp, MemoryKeyAction::PageUp, MemoryKeyAction::PageUp, true},
  {Qt::Key_PageDown, MemoryKeyAction::PageDown, MemoryKeyAction::PageDown, true},
  {Qt::Key_Home, MemoryKeyAction::GoToLineStart, MemoryKeyAction::GoToStart, false},
  {Qt::Key_End, MemoryKeyAction::GoToLineEnd, MemoryKeyAction::GoToEnd, false},
  {Qt::Key_Escape, MemoryKeyAction::ClearSelection, MemoryKeyAction::ClearSelection, false},
  {Qt::Key_Shift, MemoryKeyAction::BeginSelection, MemoryKeyAction::BeginSelection, false},
  {Qt::Key_V, MemoryKeyAction::Type, MemoryKeyAction::Paste, false},
};

}  // namespace

MemoryKeyCommand MemoryKeyCommandFor(int key, bool ctrl, bool alt, bool shift)
{
  MemoryKeyCommand command;
  // Tested before the table, whose Left entry would move the cursor; the early return also leaves
  // extendsSelection false when Shift is held.
  if (key == Qt::Key_Left && alt) {
    command.action = MemoryKeyAction::Ignore;
    return command;
  }
  for (const KeyEntry& entry : kKeys) {
    if (entry.key != key)
      continue;
    command.action = ctrl ? entry.ctrl : entry.plain;
    command.needsMove = entry.needsMove;
  }
  // Escape, Shift itself and typing leave the selection as they made it.
  const MemoryKeyAction action = command.action;
  command.extendsSelection = shift && action != MemoryKeyAction::Type && action != MemoryKeyAction::ClearSelection &&
                             action != MemoryKeyAction::BeginSelection;
  return command;
}

bool RunMemoryKeyMove(CMemoryView& view, MemoryKeyAction action)
{
  // Same order as the enumerators CursorUp to GoToLineEnd, which must stay contiguous: GoToEnd is
  // 7 after CursorUp and so runs kMoves[7].
  static void (CMemoryView::*const kMoves[])() = {
    &CMemoryView::CursorUp,  &CMemoryView::CursorDown, &CMemoryView::CursorLeft, &CMemoryView::CursorRight,
    &CMemoryView::PageUp,    &CMemoryView::PageDown,   &CMemoryView::GoToStart,  &CMemoryView::GoToEnd,
    &CMemoryView::GoToLineStart, &CMemoryView::GoToLineEnd,
  };
  const int index = static_cast<int>(action) - static_cast<int>(MemoryKeyAction::CursorUp);
  // Type and Ignore come out as -2 and -1, ClearSelection and those after it as 10 and up, so none
  // of them reaches the table.
  if (index < 0 || index >= static_cast<int>(sizeof(kMoves) / sizeof(kMoves[0])))
    return false;
  (view.*kMoves[index])();
  return true;
}
