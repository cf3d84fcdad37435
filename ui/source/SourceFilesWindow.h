// The source files window: a flat, sortable table of the program's source
// files with their status, code size, instruction count and path. It opens
// a file in the source window and lets the user locate a missing one, which
// becomes a file alias of the project. Its list outlives hiding and
// disconnection; every Init while it is open rebuilds it.
#pragma once

#include "ui/framework/ModelViewWindow.h"

class CSourceFilesDataModel;
class QAction;
class QKeyEvent;

class CSourceFilesWindow : public CModelViewWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CSourceFilesWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();

  explicit CSourceFilesWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CSourceFilesWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  CSourceFilesDataModel* GetDataModel() const { return m_DataModel; }
  QAction* GetOpenAction() const { return m_ActionOpen; }
  // Asks for the file that a missing path names and records the alias.
  void LocateFile(const QString& path);

public slots:
  void Init() override;
  void Update();
  bool IsFlat() const override;
  void OnActionOpenTriggered();
  void OnItemClicked(const QModelIndex& index) override;
  void OnItemDoubleClicked(const QModelIndex& index) override;
  void OnContextMenuRequested(QPoint pos) override;
  void OnDeviceDisconnectDone() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void InitConnections() override;

private:
  void OnViewContextMenuRequested(QWidget* from, const QPoint& pos);

  QAction* m_ActionOpen = nullptr;
  CSourceFilesDataModel* m_DataModel = nullptr;
};
