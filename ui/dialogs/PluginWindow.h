// A window the RTOS awareness plug-in fills: one flat table whose columns,
// rows, cell texts, icons and colours the plug-in sets through the host's
// list callbacks (device/RtosPluginHost.h), reaching the window by its
// list-view handle. The window knows nothing of tasks; the task list
// (information index 0) is the derived CTaskWindow. Row and column numbers
// in the operations are model rows and columns, whatever the view's sorting.
#pragma once

#include "core/Types.h"
#include "device/RtosPluginHost.h"
#include "ui/framework/ModelViewWindow.h"

#include <QSet>

class CPluginDataModel;

class CPluginWindow : public CModelViewWindow, public IRtosPluginTable {
  Q_OBJECT

public:
  explicit CPluginWindow(QWidget* parent = nullptr, const QString& name = QString(),
                         Qt::WindowFlags flags = Qt::WindowFlags());
  ~CPluginWindow() override;

  // The operations return 0, or -1 without model or with an index out of range.
  virtual U32 GetPluginWindowID() const { return m_windowId; }
  // From the view's address, never 0; unique among the open windows.
  virtual U32 GetListViewHandle() const;
  // Also titles the window with its name ("Tasks" for 0, else none).
  virtual void SetPluginWindowID(U32 id);
  virtual QIcon GetCellIcon(int row, int column) const;
  virtual QString GetCellText(int row, int column) const override;
  virtual int FindColumn(const QString& title) const override;
  // A "#" colour or a named one; an unreadable name leaves the base colouring.
  using CModelViewWindow::SetColor;
  virtual int SetColor(int row, int column, const QString& name);
  // The first value written into a column fixes its kind.
  virtual int SetValue(int row, int column, const QString& text);
  // An icon resource by file name; a name with a path separator sets none.
  virtual int SetIcon(int row, int column, const QString& name);
  virtual int SetSelectedRow(int row);
  virtual int SetColumnWidth(int column, int width);
  // Floating-point text: flag 64; else hexadecimal: 8; else text: 1.
  virtual int SetColumnKind(int column, const QString& text);
  virtual int AddColumn(const QString& title);
  virtual int DeleteColumn(int column);
  virtual int AddRow();
  virtual int DeleteRow(int row);

  // ---- IRtosPluginTable ----
  void PerformListCommand(const QString& name, const QVariant& arg1 = QVariant(), const QVariant& arg2 = QVariant(),
                          const QVariant& arg3 = QVariant()) override;
  void ClearTableRows() override;
  int GetTableColumnCount() const override;
  int GetTableRowCount() const override;

  // ---- Window base ----
  QString GetName() const override;
  bool IsVisible() const override;

  CPluginDataModel* GetDataModel() const { return m_model; }

public slots:
  void OnVisibilityChanged(bool visible) override;
  void OnContextMenuRequested(QPoint pos) override;
  void OnSelectionChanged(const QModelIndex& current, const QModelIndex& previous) override;

private slots:
  void ScheduleRowsChanged();
  void OnRowsChanged();

private:
  U32 m_windowId = 0;
  bool m_rowsChangePending = false;
  // Whether the table had rows at the last change: the first rows fit the columns.
  bool m_wasFilled = false;
  CPluginDataModel* m_model = nullptr;
  // Columns whose kind the first value fixed.
  QSet<int> m_kindSet;
};
