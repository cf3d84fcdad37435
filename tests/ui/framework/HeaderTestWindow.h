// A model-view window over a flat table of texts for the header and filter
// bar tests: the model answers the columns' flags and display formats itself
// and can be refilled or emptied; the window can carry a filter bar.
#pragma once

#include "ui/framework/ColumnFilterBar.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TableHeader.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TreeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QVector>

#include <functional>

class HeaderTestModel : public CTableModel {
public:
  struct Column {
    QString title;
    U8 flags;
    int displayFormat;
  };

  HeaderTestModel(const QVector<Column>& columns, CModelViewWindow* owner) : CTableModel(owner), m_Columns(columns) {}

  void SetRows(const QVector<QStringList>& rows)
  {
    beginResetModel();
    m_Rows = rows;
    endResetModel();
  }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override
  {
    return parent.isValid() ? 0 : m_Rows.size();
  }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return m_Columns.size(); }
  QVariant data(const QModelIndex& index, int role) const override
  {
    if (index.isValid() && role == Qt::DisplayRole)
      return m_Rows.value(index.row()).value(index.column());
    return CTableModel::data(index, role);
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override
  {
    if (orientation == Qt::Horizontal && section >= 0 && section < m_Columns.size()) {
      if (role == Qt::DisplayRole)
        return m_Columns[section].title;
      if (role == ITEM_ROLE_COLUMN_FLAGS)
        return int(m_Columns[section].flags);
      if (role == ITEM_ROLE_DISPLAY_FORMAT)
        return m_Columns[section].displayFormat;
    }
    return CTableModel::headerData(section, orientation, role);
  }

private:
  QVector<Column> m_Columns;
  QVector<QStringList> m_Rows;
};

class HeaderTestWindow : public CModelViewWindow {
public:
  HeaderTestWindow(const QString& name, const QVector<HeaderTestModel::Column>& columns, bool filterBar,
                   bool sorting = true)
      : CModelViewWindow(nullptr, name)
  {
    m_TreeView = new CTreeView(this, sorting);
    setCentralWidget(m_TreeView);
    SetView(m_TreeView, filterBar);
    m_TestModel = new HeaderTestModel(columns, this);
    m_TestModel->setParent(this);
    SetModel(m_TestModel, nullptr);
    for (int c = 0; c < columns.size(); ++c)
      SetColumnFlags(c, columns[c].flags);
  }

  CTableHeader* Header() const { return qobject_cast<CTableHeader*>(GetHeader()); }
  CFilterHeaderView* Bar() const { return GetFilterBar(); }
  CSortFilter* Proxy() const { return qobject_cast<CSortFilter*>(m_TreeView->model()); }

  // The texts of one column in the rows the view shows, in view order.
  QStringList ShownTexts(int column) const
  {
    QStringList texts;
    const QAbstractItemModel* model = m_TreeView->model();
    for (int row = 0; row < model->rowCount(); ++row)
      texts << model->index(row, column).data().toString();
    return texts;
  }

  CTreeView* m_TreeView;
  HeaderTestModel* m_TestModel;
};

// Runs the event loop until the condition holds; false when it never does.
inline bool ProcessEventsUntil(const std::function<bool()>& done)
{
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done()) {
    if (elapsed.elapsed() > 5000)
      return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}
