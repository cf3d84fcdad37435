// The windows an RTOS awareness plug-in fills: one per information index
// (0 to 3) that the plug-in supports, the task list (index 0) among them.
// So far each keeps its index, its name and the handle by which the plug-in
// host names it; the table the plug-in fills comes later.
#pragma once

#include "core/Types.h"
#include "ui/framework/Window.h"

class CPluginWindow : public CWindow {
  Q_OBJECT

public:
  explicit CPluginWindow(QWidget* parent = nullptr, const QString& name = QString(),
                         Qt::WindowFlags flags = Qt::WindowFlags());

  U32 GetInfoIndex() const { return m_infoIndex; }
  // Also names the window after the index ("Tasks" for 0, else no name).
  void SetInfoIndex(U32 index);
  // A 32-bit hash of the window's identity, never 0.
  U32 GetHandle() const;

private:
  U32 m_infoIndex = 0;
  U64 m_identity = 0;
};

class CTaskWindow : public CPluginWindow {
  Q_OBJECT

public:
  explicit CTaskWindow(QWidget* parent = nullptr, const QString& name = QString(),
                       Qt::WindowFlags flags = Qt::WindowFlags());

  // The selected row, all ones when none. Selecting a task other than the
  // running one shows that task's registers (the device's task context).
  U32 GetSelectedRow() const { return m_selectedRow; }
  void SetSelectedRow(U32 row);
  // The row marked as the running task; -1 when none.
  int GetRunningTaskRow() const { return m_runningRow; }
  void SetRunningTaskRow(int row);

private:
  void UpdateTaskContext();

  U32 m_selectedRow = 0xFFFFFFFF;
  int m_runningRow = -1;
};
