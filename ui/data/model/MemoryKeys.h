// What a key pressed on the memory window's canvas does: the cursor moves
// of the arrow, page, Home and End keys, Escape and Shift for the
// selection, Ctrl+V, and the keys left to typing. Plain: the window asks
// the map and runs the answer on its view.
#pragma once

#include "core/Types.h"

class CMemoryView;

enum class MemoryKeyAction {
  Type,  // not a moving key: typed into the cell under the cursor
  Ignore,
  CursorUp,
  CursorDown,
  CursorLeft,
  CursorRight,
  PageUp,
  PageDown,
  GoToStart,
  GoToEnd,
  GoToLineStart,
  GoToLineEnd,
  ClearSelection,
  BeginSelection,
  Paste,
};

struct MemoryKeyCommand {
  MemoryKeyAction action = MemoryKeyAction::Type;
  // Only while the view can move (shown and enabled).
  bool needsMove = false;
  // Shift held: the selection follows the cursor afterwards.
  bool extendsSelection = false;
};

// The command of a key (a Qt::Key) with its modifiers. Alt+Left is the
// window's Go Back action, so the canvas ignores it.
MemoryKeyCommand MemoryKeyCommandFor(int key, bool ctrl, bool alt, bool shift);

// Runs a cursor move of the map on the view; false for any other action.
bool RunMemoryKeyMove(CMemoryView& view, MemoryKeyAction action);
