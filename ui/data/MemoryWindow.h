// A memory window. The main window keeps one or more ("Memory 1",
// "Memory 2", ...), each named after its dock, and tells which of them is
// the current one, the window that console commands and the name "Memory"
// reach. So far the window has its name, its empty-window text, its shown
// address and selection, and saving a range to a file; its view comes later.
#pragma once

#include "ui/framework/Window.h"

#include <QList>
#include <QString>

class CMemoryWindow : public CWindow {
  Q_OBJECT

public:
  // The name is the dock's object name.
  explicit CMemoryWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CMemoryWindow() override;

  // Memory window n of the main window's list; null out of range.
  static CMemoryWindow* GetInstance(int n);
  // The main window's list, in its order; a window leaves it when deleted.
  static void SetInstances(const QList<CMemoryWindow*>& windows);
  // The current memory window; null when none is.
  static CMemoryWindow* GetCurrent();
  static void SetCurrent(CMemoryWindow* window);

  // "Memory" (and its older names) names the current memory window too.
  bool IsMatched(QString input) const override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;

  // Shows the view from the address on and reads the shown range.
  void GoToAddress(U64 address, bool select, bool focus);
  U64 GetShownAddress() const { return m_shownAddress; }
  void SetSelection(U64 start, U64 size);
  U64 GetSelectionStart() const { return m_selectionStart; }
  U64 GetSelectionSize() const { return m_selectionSize; }

  // Reads the range; when that read completes, its bytes go to the file.
  // Nothing happens while not connected or for a size of 0.
  void SaveToFile(const QString& path, U32 address, U32 size, const QString& zone);

  void OnDeviceReadMemDone(U32 address, U32 size, const char* zone, U8* data, U8* states) override;
  void OnDeviceReadMemFailed(U32 address, U32 size, const char* zone) override;

private:
  struct PendingSave {
    QString path;
    U32 address = 0;
    U32 size = 0;
    QString zone;
  };
  QList<PendingSave> m_pendingSaves;
  U64 m_shownAddress = 0;
  U64 m_selectionStart = 0;
  U64 m_selectionSize = 0;
};
