// The table of a plug-in window: column titles and rows of cells (text,
// icon, colour), all set from outside by the RTOS plug-in through the host's
// list callbacks. Rows and columns come and go with their insertion and
// removal notifications and one changed cell is announced alone; only Clear
// resets the model. Cells are not editable by the user.
#pragma once

#include "ui/framework/TableModel.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QStringList>

struct PluginCell {
  QString text;
  QIcon icon;     // null when unset
  QColor color;   // invalid when unset
};

class CPluginDataModel : public CTableModel {
  Q_OBJECT

public:
  explicit CPluginDataModel(CModelViewWindow* owner = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // The edit role is refused; the program's roles as the base stores them.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Inside a model reset removes every row; the column titles stay.
  void Clear() override;

  bool IsCell(int row, int column) const;
  // A default cell out of range.
  const PluginCell& GetCell(int row, int column) const;
  QString GetColumnTitleAt(int column) const { return m_titles.value(column); }
  // -1 for none; the case of letters does not count.
  int FindColumn(const QString& title) const;

  void AddColumn(const QString& title);
  // -1 out of range, else 0.
  int DeleteColumn(int column);
  void AddRow();
  int DeleteRow(int row);
  int SetCellText(int row, int column, const QString& text);
  int SetCellIcon(int row, int column, const QIcon& icon);
  int SetCellColor(int row, int column, const QColor& color);

private:
  void NotifyCell(int row, int column);

  QStringList m_titles;
  QList<QList<PluginCell>> m_rows;
};
