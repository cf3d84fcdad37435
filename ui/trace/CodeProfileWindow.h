// The code profile window: execution counts and coverage per function, line and instruction.
// So far one instance with its name, its empty-window text, its model's
// ranges and the read timer that source windows restart; its view and the
// reads come later.
#pragma once

#include "core/AddrRange.h"
#include "ui/framework/Window.h"

class CCodeProfileDataModel;
class QTimer;

class CCodeProfileWindow : public CWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CCodeProfileWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CCodeProfileWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

  CCodeProfileDataModel* GetModel() const { return m_model; }
  // The model's profiled ranges.
  QAddrRanges GetProfileRanges() const;
  // Marks a read pending and starts the read timer: 100 ms while the engine
  // is connected, else in effect never.
  void StartReadTimer();
  U64 GetReadPending() const { return m_readPending; }
  bool IsReadTimerActive() const;

public slots:
  // The source and disassembly windows reset their execution counters.
  void ClearDataWithNotification();

private:
  explicit CCodeProfileWindow(QWidget* parent);

  CCodeProfileDataModel* m_model = nullptr;
  QTimer* m_readTimer = nullptr;
  // Non-zero while the data last read is not yet shown.
  U64 m_readPending = 0;
};
