// The functions window: a tree of the program's functions and, under each
// function the compiler inlined, its inline instances (CFunctionsDataModel).
// From it the user sets or clears the breakpoints of a whole function, goes
// to its source, disassembly, call graph or place in the memory map, and
// selects it for the other windows. Its content comes from the program file
// and survives hiding and disconnection. GUI thread only.
#pragma once

#include "ui/data/CodeBreakpointActions.h"
#include "ui/data/FunctionsDataModel.h"
#include "ui/framework/ModelViewWindow.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>

class BreakpointList;
class QAction;

class CFunctionsWindow : public CModelViewWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CFunctionsWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CFunctionsWindow() override;

  // The model with every row and count of the program, a fill in progress completed first.
  CFunctionsDataModel* GetFunctionsModel() const;
  // The session's breakpoints, whose records the clear action reads.
  void SetBreakpointList(const BreakpointList* list);

  // ---- Overrides of the window base ----
  void SetPreference(int id, I64 value) override;
  void SetSrcLanguage(SRC_LANGUAGES language) override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  void UpdateActions() override;
  bool IsFlat() const override;
  void Init() override;
  void OnItemClicked(const QModelIndex& modelIndex) override;
  void OnItemDoubleClicked(const QModelIndex& modelIndex) override;

  // ---- Device events ----
  void OnDeviceDisconnectDone() override;
  void OnDeviceBPStateChanged() override;

  // The commands a breakpoint action of the current item runs, as
  // "Command argument" lines, in the order they run.
  QStringList GetSetBreakpointCommands() const;
  QStringList GetClearBreakpointCommands() const;

signals:
  void Initialized();

public slots:
  void SetDisplayClassNames(bool enabled);
  bool GetDisplayClassNames() const { return m_DisplayClassNames; }
  // The item of a model index; null for an invalid one.
  FUNC_ITEM* GetFuncInfo(QModelIndex index) const;
  // The top-level names, each with its class when it has one, ordered by
  // their lower-case form, one per lower-case form.
  QStringList GetFuncNames(bool prependClassNames) const;
  void GetFuncInfos() {}
  void OnActionViewSourceTriggered();
  void OnActionSetBpTriggered();
  void OnActionClearAllBpTriggered();
  void OnPluginLoaded(QString filePath, PLUGIN_TYPES type) override;
  void OnPluginReconfigured(QString filePath, PLUGIN_TYPES type) override;
  void OnContextMenuRequested(QPoint pos) override;

protected slots:
  void OnFocusChanged(bool hasFocus) override;

protected:
  void InitConnections() override;

private:
  explicit CFunctionsWindow(QWidget* parent);

  // The rest of Init once the rows are in.
  void OnFunctionsFilled();
  // The view's current item; null without one.
  FUNC_ITEM* GetCurrentItem() const;
  CFunctionsDataModel* m_FunctionsModel = nullptr;
  QAction* actionFuncSetBP = nullptr;
  QAction* actionFuncClearAllBP = nullptr;
  bool m_DisplayClassNames = false;
  QElapsedTimer m_FillTimer;
  QPointer<const BreakpointList> m_breakpoints;
  // Hidden while this window has the focus.
  CCodeBreakpointActions m_CodeBreakpointActions;
};
