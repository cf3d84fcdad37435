// The call graph window: the program's functions as a tree of who calls whom,
// with the local and worst-case total stack of each function, call depths and
// the marks of recursion, calls through function pointers and the analysis
// limit (CCallGraphDataModel). It runs the analysis when it opens with an
// empty tree, after a program file opened and when the core plug-in loads or
// is reconfigured; it follows calls to their call sites and implementations,
// expands the path of greatest stack use or the path to a named function, and
// keeps expanded items expanded over rebuilds and program reloads. One
// instance for the program (the main window's registry). GUI thread only.
#pragma once

#include "ui/framework/ModelViewWindow.h"

#include <QHash>
#include <QList>

class CCallGraphDataModel;
class QAction;
class QMenu;
struct CallGraphNode;

class CCallGraphWindow : public CModelViewWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CCallGraphWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CCallGraphWindow() override;

  // ---- Overrides of the window base ----
  // Analyses the open program file and builds the tree; nothing while the
  // window is not open.
  void Init() override;
  void Clear() override;
  bool IsEmpty() const override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  void UpdateActions() override;
  // Keeps the expanded items' paths of function rows under the state id.
  void BackupState(int stateId) override;
  void RestoreState(int stateId, U32 doNotRestoreFlags) override;
  using CModelViewWindow::RestoreState;
  void SetPreference(int id, I64 value) override;

  // Expands the path from a top-level function to the named function and
  // selects its last item; an unreachable or unknown name changes nothing.
  void UpdateAsync(const QString& function);
  // The text of the last UpdateAsync.
  QString GetFunction() const { return m_function; }
  // Expands the items along a path of function rows from the top level
  // down; with select the last one becomes current, centred in the view.
  void SelectPath(const QList<U32>& path, bool select);

  CCallGraphDataModel* GetCallGraphModel() const { return m_model; }
  // The node of the view's current item; null without one.
  CallGraphNode* GetCurrentNode() const;
  // The entries of the context menu in order (separators included).
  void FillContextMenu(QMenu* menu);
  // The paths remembered under a state id, for tests.
  QList<QList<U32>> GetRememberedPaths(int stateId) const { return m_paths.value(stateId); }

public slots:
  void OnActionViewCallSiteTriggered();
  void OnActionViewImplementationTriggered();
  void OnActionViewStackUsagePathTriggered();
  void OnActionGroupCalleesTriggered();
  void OnActionViewModeTriggered();
  void OnContextMenuRequested(QPoint pos) override;
  void OnMouseButtonPressed(QMouseEvent* event);
  void OnItemDoubleClicked(const QModelIndex& modelIndex) override;
  void OnPluginLoaded(QString filePath, PLUGIN_TYPES type) override;
  void OnPluginReconfigured(QString filePath, PLUGIN_TYPES type) override;
  // Builds the children's children before the view lays the item out.
  void OnItemAboutToExpand(const QModelIndex& index) override;
  // A press in the view also refreshes the actions.
  void OnContentAreaClicked(QMouseEvent* event) override;

protected:
  void InitConnections() override;

private:
  explicit CCallGraphWindow(QWidget* parent);
  void InitUi();
  // The Name column fits to most names rather than the longest for C++
  // programs, whose qualified names run long.
  void ApplyNameColumnHint();
  // Builds the tree again from the current table, keeping the expansions.
  void Rebuild();
  // The paths of function rows to the expanded items below a view index.
  void CollectExpandedPaths(const QModelIndex& index, QList<U32>& path, QList<QList<U32>>& paths) const;
  CallGraphNode* NodeOfViewIndex(const QModelIndex& index) const;

public:
  QAction* actionCallGraphViewCallSite = nullptr;
  QAction* actionCallGraphViewImpl = nullptr;
  QAction* actionCallGraphGroupCallees = nullptr;
  QAction* actionCallGraphShowMaxPath = nullptr;
  QAction* actionCallGraphGroupByRootFuncs = nullptr;

private:
  CCallGraphDataModel* m_model = nullptr;
  QString m_function;
  // The root-function preference's truth as last heard.
  bool m_rootFuncs = true;
  QHash<int, QList<QList<U32>>> m_paths;
};
