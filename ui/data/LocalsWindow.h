// The local data window: the local variables and parameters of the call
// frame selected in the call stack, "this" last for member functions, and
// in auto mode the globals the frame's function mentions. The list is
// rebuilt when the frame's function or the locals in scope at its PC change
// (a step into a loop's block); otherwise only the values are read again.
#pragma once

#include "ui/data/SymbolsWindow.h"

class CLocalsWindow : public CSymbolsWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CLocalsWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CLocalsWindow() override;

  void Clear() override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  void UpdateData() override;

  bool GetAutoMode() const { return m_AutoMode; }
  int GetShownFrame() const { return m_ShownFrame; }
  ELF_SYM_HANDLE GetShownFunction() const { return m_ShownFunction; }

public slots:
  void OnCallStackUnwinded() override;
  void OnCallFrameEvaluated(int index) override;
  void OnContextMenuRequested(QPoint pos) override;
  void OnActionAutoModeTriggered();

protected:
  void InitConnections() override;

private:
  explicit CLocalsWindow(QWidget* parent);
  // The frame's locals visible at its PC and their rows in the scope's list.
  struct ScopeLocals {
    ELF_SYM_LIST handles;
    QList<int> rows;
    int entryCount = 0;
    ELF_SYM_HANDLE objectPointer = 0;
  };
  ScopeLocals LocalsInScope(int index) const;
  void ShowFrame(int index);
  void BuildList(int index, bool autoMode);
  void UpdateTitle();

  int m_ShownFrame = 0;
  ELF_SYM_HANDLE m_ShownFunction = 0;
  ELF_SYM_LIST m_ShownLocals;
  bool m_AutoMode = false;
};
