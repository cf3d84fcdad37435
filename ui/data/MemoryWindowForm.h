// The memory window's form: the canvas (a text edit the window paints)
// with its vertical scroll bar, the item editor over the canvas, the
// window's actions, and its tool bar with the address box and the periodic
// refresh box, each wired to the window's slots. The window keeps the
// pointers and never builds widgets itself.
#pragma once

#include "ui/data/MemoryAddrBox.h"

#include <QStringList>

class CEditOverlay;
class CMemoryAddrBox;
class CMemoryWindow;
class CPopupMenu;
class QMenu;
class CTextEdit;
class QComboBox;
class QScrollBar;
class QToolBar;

struct CMemoryWindowForm {
  CTextEdit* canvas = nullptr;
  QScrollBar* scrollBar = nullptr;
  CEditOverlay* editOverlay = nullptr;
  QToolBar* toolBar = nullptr;
  CMemoryAddrBox* addrBox = nullptr;
  QComboBox* refreshRateBox = nullptr;

  // The form as the window's central widget and tool bar (hidden), its
  // actions in the window's action members; the canvas is the focus proxy
  // and its events and the address box's go to the window's filter.
  static CMemoryWindowForm Build(CMemoryWindow* window, int margin, int charWidth);

  // The texts of a box's entries, in order.
  static QStringList Items(const QComboBox* box);
  // The refresh box's row for an interval: the first rate at least as long,
  // else "off".
  int RefreshRateRow(int ms) const;
  // The refresh box's interval; 0 for "off".
  int RefreshIntervalMs() const;
  bool IsRefreshOff() const;
  void SetRefreshOff();
  // The rate of the text; "off" for a text that names none.
  void ChooseRefreshRate(const QString& text);

  // ---- Menus and dialogs (MemoryWindowFormMenus.cpp) ----
  // The context menu: the copies, the view commands, item sizes, access
  // widths, the zone submenu, fill, save and load, Go Back while it can,
  // Go To, the refresh and the tool bar.
  static void FillContextMenu(CPopupMenu* menu, CMemoryWindow* window);
  // The device's memory zones, the window's checked; nothing without zones.
  static void AddZoneMenu(QMenu* parent, CMemoryWindow* window);
  // Go To's dialog opened with the preset: the text given, empty when none.
  static QString AskLocation(CMemoryWindow* window, const QString& preset);
  // The refresh dialog over the box's rates, at the rate of the interval:
  // the rate chosen, empty when cancelled.
  QString AskRefreshInterval(CMemoryWindow* window, int ms) const;

private:
  // Every action, box and the tool bar's chevron to the window's slots.
  void Connect(CMemoryWindow* window) const;
};
