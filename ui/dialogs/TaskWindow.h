// The task window ("Tasks"): the plug-in window of information index 0. The
// RTOS plug-in fills it with a row per task (column 0 the task id in
// hexadecimal, an icon in column 0 on the running task). Choosing a row of
// a task that is not running makes that task's saved registers the context
// of the call stack and of the views until the target resumes, steps or
// halts again.
#pragma once

#include "plugins/include/CorePluginApi.h"
#include "ui/dialogs/PluginWindow.h"

class CTaskWindow : public CPluginWindow {
  Q_OBJECT

public:
  explicit CTaskWindow(QWidget* parent = nullptr, const QString& name = QString(),
                       Qt::WindowFlags flags = Qt::WindowFlags());

  // Asks the plug-in for the task's registers into the task register set;
  // *out describes that set afterwards. 0, or -1 when none could be had.
  static int ReadTaskRegs(U32 task, CORE_REG_SET* out);
  // A task other than 0 becomes the context while the target is halted (its
  // PC and SP go to the engine); 0 returns to the CPU's context when a task
  // was selected.
  static void SelectTask(U32 task);

  // The model row chosen by the user; -1 for none.
  int GetSelectedTaskRow() const { return m_selectedRow; }
  // The first row with an icon in column 0 (the running task); -1 for none.
  int GetCurrentTaskRow() const;
  void UpdateRowColors();
  int MapToModelRow(int viewRow) const;

public slots:
  void OnSelectionChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void OnFocusChanged(bool hasFocus) override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceStepped(U32 pc) override;
  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;

private:
  void ForgetSelection();

  int m_selectedRow = -1;
};
