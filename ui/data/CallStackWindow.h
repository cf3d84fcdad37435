// The call stack window: the frames of the halted program, innermost first,
// and a closing row that tells why unwinding stopped. It drives the unwinder
// frame by frame after each halt while it is open (one step and a commit
// while it is closed), lets the user pick a frame, which the main window
// makes the selected frame of every window, and leads from a frame to its
// source, disassembly and stack data. Cells are read live from the call
// stack (CCallStackDataModel). GUI thread only.
#pragma once

#include "ui/framework/ModelViewWindow.h"

#include <QPointer>

class CCallStackDataModel;
class QAction;

class CCallStackWindow : public CModelViewWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CCallStackWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CCallStackWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

  void Clear() override;
  // Unwinds again when the halted target can seed frame 0.
  void Update(U32 pc) override;
  void SetColor(int colorId, QColor& color) override;
  void SetPreference(int id, I64 value) override;
  // Nothing to show while no target is connected.
  bool IsEmpty() const override;
  // A plain list: no branch area left of the function names.
  bool IsFlat() const override { return true; }
  void ResizeColumn(int col, bool force, int mode) override;
  // Its dock is shown, in front or tabbed behind another.
  bool IsVisible() const override;
  void UpdateActions() override;
  // Column 0 ascending arranges either layout (the proxy's rule for this
  // model reads the layout preference); the view's own sorting is never
  // offered to the user.
  void SortItems(int col, int ascending) override;

  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  void OnDeviceStepped(U32 pc) override;
  void OnDeviceEvalBPCondition(U32 address) override;
  void OnDeviceWriteAccess() override;

  // The window whose showing decides whether a double click also shows
  // the disassembly (the main window hands it in).
  void SetDisassemblyWindow(CWindow* window) { m_DisassemblyWindow = window; }
  // Starts an unwind when frame 0 can be seeded: the halt state confirmed
  // and the target halted, or an RTOS task's registers shown. False when
  // it cannot start.
  bool StartUnwind();
  // An unwind this window started has not completed yet.
  bool IsUnwinding() const { return m_Unwinding; }

  CCallStackDataModel* GetDataModel() const { return m_DataModel; }
  QAction* GetCurrFrameOnTopAction() const { return actionCallstackCurrFrameOnTop; }

signals:
  // The list of frames or its top function changed.
  void CallStackChanged();

public slots:
  void OnItemClicked(const QModelIndex& modelIndex) override;
  void OnItemDoubleClicked(const QModelIndex& modelIndex) override;
  void OnCallFrameEvaluated(int index) override;
  void OnCallStackUnwinded() override;
  void OnBacktraceSelectionChanged(I64 instIdx) override;
  void OnContextMenuRequested(QPoint pos) override;
  void OnOpened() override;
  void OnVisibilityChanged(bool visible) override;
  void OnNextFrameUnwinded();
  void OnVertScrollBarRangeChanged(int min, int max);
  void OnActionCurrFrameOnTopTriggered();

protected:
  void InitConnections() override;

private:
  explicit CCallStackWindow(QWidget* parent);
  // Makes the view index current without announcing it as a user's pick.
  void SetCurrentIndexQuietly(const QModelIndex& index);
  void ApplyLayout();
  bool CanSeedUnwind() const;

  CCallStackDataModel* m_DataModel = nullptr;
  QAction* actionCallstackCurrFrameOnTop = nullptr;
  QPointer<CWindow> m_DisassemblyWindow;
  bool m_Unwinding = false;
  bool m_SettingCurrent = false;
};
