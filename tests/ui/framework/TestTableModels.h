// Two small models derived from CTableModel for the framework's tests: a
// flat table of text rows and a tree of text nodes. Both announce every
// change the way Qt expects (insert, remove, reset), answer the display
// texts, an optional value (role 33), second sort key (34), kept-first (37)
// and kept-last (40) flag per row, and, while they have no owner, the
// column flags given to them (header role 46). Rows are written compactly:
// {"name", "0x10", "5"} is one row of three cells.
#pragma once

#include "ui/framework/TableModel.h"

#include <QList>
#include <QStringList>
#include <QVariant>

#include "tests/support/QStringPrinters.h"

#include <memory>
#include <ostream>
#include <vector>

struct TestRow {
  QStringList cells;
  QVariant value;      // role 33 of every cell, or invalid
  QVariant sortValue;  // role 34
  bool sortFirst = false;
  bool sortLast = false;
};

class CFlatTestModel : public CTableModel {
  Q_OBJECT

public:
  explicit CFlatTestModel(int columns, CModelViewWindow* owner = nullptr);

  void SetColumnTitles(const QStringList& titles) { m_Titles = titles; }
  // The flags the header answers while there is no owner.
  void SetColumnFlags(const QList<int>& flags) { m_Flags = flags; }
  void SetColumnDisplayFormats(const QList<int>& formats) { m_Formats = formats; }

  void AddRow(const TestRow& row);
  void AddRows(const QList<QStringList>& rows);
  void InsertRowAt(int at, const TestRow& row);
  bool removeRows(int row, int count, const QModelIndex& parent) override;
  // The rows replaced within BeginReset and EndReset.
  void ResetRows(const QList<TestRow>& rows);
  void SetCellText(int row, int column, const QString& text);

  int rowCount(const QModelIndex& parent) const override;
  int columnCount(const QModelIndex& parent) const override;
  QModelIndex index(int row, int column, const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  QString GetItemText(const QModelIndex& index) const override;

  // Reads asked of the model, by row.
  QList<int> m_UpdatedRows;
  int UpdateItem(const QModelIndex& index) override;

private:
  int m_Columns;
  QStringList m_Titles;
  QList<int> m_Flags;
  QList<int> m_Formats;
  // Stable addresses: the rows' internal pointers.
  std::vector<std::unique_ptr<TestRow>> m_Rows;
};

class CTreeTestModel : public CTableModel {
  Q_OBJECT

public:
  struct Node {
    QStringList cells;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
  };

  explicit CTreeTestModel(int columns, CModelViewWindow* owner = nullptr);

  void SetColumnFlags(const QList<int>& flags) { m_Flags = flags; }

  // Appends a child under parent (the root for an invalid index); answers
  // the new item's column-0 index.
  QModelIndex AddItem(const QModelIndex& parent, const QStringList& cells);
  // A chain of nested items below parent, one per text; answers the last.
  QModelIndex AddChain(const QModelIndex& parent, const QStringList& texts);
  // Moves an item to the end of another parent's children.
  QModelIndex MoveItem(const QModelIndex& item, const QModelIndex& newParent);
  bool removeRows(int row, int count, const QModelIndex& parent) override;
  void ResetTree();

  int rowCount(const QModelIndex& parent) const override;
  int columnCount(const QModelIndex& parent) const override;
  QModelIndex index(int row, int column, const QModelIndex& parent) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  bool hasChildren(const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  Node* NodeOf(const QModelIndex& index) const;
  int RowOf(const Node* node) const;

  int m_Columns;
  QList<int> m_Flags;
  Node m_Root;
};
