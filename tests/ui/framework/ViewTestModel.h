// A table model for the view tests: rows of texts, optionally with children,
// check states and decorations per cell, a background per row, and a count
// of the value reads the window asks for.
#pragma once

#include "ui/framework/TableModel.h"

#include <QHash>
#include <QPixmap>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

// Serves a tree of heap-allocated nodes to Qt views through the item model interface. AddRow grows
// the tree under a hidden root, and each index carries a raw Node pointer that NodeOf turns back
// into the node for parent, data, setData and flags. Roles the nodes don't answer go on to
// CTableModel. UpdateItem counts the read requests, which tests then query per top-level row or in
// total.
class ViewTestModel : public CTableModel {
public:
  struct Node {
    QStringList texts;
    // m_Root for a top-level row; null in the root itself.
    Node* parent = nullptr;
    // Held by pointer so that a node keeps its address when the vector grows: indexes and AddRow's
    // callers hold raw Node pointers.
    std::vector<std::unique_ptr<Node>> children;
    QHash<int, QVariant> checks;       // column -> Qt::CheckState
    QHash<int, QPixmap> decorations;   // column -> pixmap
    QVariant background;
    // Position among the siblings, which spares parent() and IndexOf a search. It stays right as
    // long as children are only appended, as AddRow does.
    int row = 0;
  };

  ViewTestModel(int columns, CModelViewWindow* owner = nullptr) : CTableModel(owner), m_Columns(columns) {}

  // A top-level row, or a child of parent (a node of this model).
  Node* AddRow(const QStringList& texts, Node* parent = nullptr)
  {
    Node* under = parent ? parent : &m_Root;
    auto node = std::make_unique<Node>();
    node->texts = texts;
    node->parent = under;
    // Taken before the push, so the size is the new node's own position: the first child gets 0,
    // the third gets 2.
    node->row = int(under->children.size());
    under->children.push_back(std::move(node));
    return under->children.back().get();
  }
  // Rows added after the view took the model need a reset.
  void Reset()
  {
    beginResetModel();
    endResetModel();
  }
  Node* TopLevel(int row) { return m_Root.children[size_t(row)].get(); }
  // The root maps to the invalid index, which is how Qt names the top of a model.
  QModelIndex IndexOf(const Node* node, int column = 0) const
  {
    return node == &m_Root ? QModelIndex() : createIndex(node->row, column, const_cast<Node*>(node));
  }

  // Row -1 gives the reads of all child rows together, see UpdateItem.
  int UpdateCount(int row) const { return m_Reads.value(row, 0); }
  int TotalUpdates() const
  {
    int total = 0;
    for (int count : m_Reads)
      total += count;
    return total;
  }
  const QHash<int, int>& Reads() const { return m_Reads; }
  void SetToolTipTitleColumn(int column) { m_TitleColumn = column; }
  void SetEditable(bool editable) { m_Editable = editable; }
  // Mutable because flags() is const and still has to count its calls.
  mutable int flagQueries = 0;

  // ---- QAbstractItemModel ----
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
  {
    const Node* under = parent.isValid() ? NodeOf(parent) : &m_Root;
    // Only cells in column 0 have children; rowCount keeps to the same rule.
    if (parent.isValid() && parent.column() != 0)
      return QModelIndex();
    // Also guards the vector access below, which checks no bounds itself.
    if (row < 0 || row >= int(under->children.size()) || column < 0 || column >= m_Columns)
      return QModelIndex();
    return createIndex(row, column, under->children[size_t(row)].get());
  }
  QModelIndex parent(const QModelIndex& child) const override
  {
    if (!child.isValid())
      return QModelIndex();
    const Node* parent = NodeOf(child)->parent;
    // A parent index is built in column 0 whatever the child's column, to match index() and
    // rowCount().
    return parent == &m_Root ? QModelIndex() : createIndex(parent->row, 0, const_cast<Node*>(parent));
  }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override
  {
    if (!parent.isValid())
      return int(m_Root.children.size());
    return parent.column() == 0 ? int(NodeOf(parent)->children.size()) : 0;
  }
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override { return rowCount(parent) > 0; }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return m_Columns; }
  QVariant data(const QModelIndex& index, int role) const override
  {
    if (!index.isValid())
      return QVariant();
    const Node* node = NodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
      // value() gives an empty text past the end, so a row may have fewer texts than the model has
      // columns.
      return node->texts.value(index.column());
    case Qt::CheckStateRole:
      // A column without an entry yields an invalid variant, so the cell shows no check box.
      return node->checks.value(index.column());
    case Qt::DecorationRole:
      if (node->decorations.contains(index.column()))
        return node->decorations.value(index.column());
      break;
    case Qt::BackgroundRole:
      if (node->background.isValid())
        return node->background;
      break;
    case ITEM_ROLE_TOOLTIP_TITLE:
      if (m_TitleColumn >= 0)
        return m_TitleColumn;
      break;
    default:
      break;
    }
    return CTableModel::data(index, role);
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override
  {
    if (role == Qt::CheckStateRole && index.isValid()) {
      // Creates the entry if there is none, and from then on flags() reports the cell as
      // checkable.
      NodeOf(index)->checks[index.column()] = value;
      emit dataChanged(index, index);
      return true;
    }
    return CTableModel::setData(index, value, role);
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override
  {
    ++flagQueries;
    Qt::ItemFlags f = CTableModel::flags(index);
    if (index.isValid() && NodeOf(index)->checks.contains(index.column()))
      f |= Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    if (index.isValid() && m_Editable)
      f |= Qt::ItemIsEditable | Qt::ItemIsEnabled;
    return f;
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override
  {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
      return m_Headers.value(section);
    return CTableModel::headerData(section, orientation, role);
  }
  void SetHeaders(const QStringList& headers) { m_Headers = headers; }

  // A read is asked for: counted per top-level row and marked as requested.
  int UpdateItem(const QModelIndex& index) override
  {
    // Child rows share the key -1: a read of child row 3 raises m_Reads[-1], one of top-level row
    // 3 raises m_Reads[3]. TotalUpdates sums both kinds.
    ++m_Reads[index.parent().isValid() ? -1 : index.row()];
    // The state goes to column 0 whichever column was asked for, and on to the base, as setData
    // here handles only check states.
    setData(index.sibling(index.row(), 0), 2, ITEM_ROLE_READ_STATE);
    return 0;
  }

private:
  // The index must be valid and from this model; an invalid one has a null pointer, so callers
  // test isValid() first.
  static Node* NodeOf(const QModelIndex& index) { return static_cast<Node*>(index.internalPointer()); }

  int m_Columns;
  Node m_Root;
  QStringList m_Headers;
  QHash<int, int> m_Reads;
  // A negative column leaves the tool tip title role to the base.
  int m_TitleColumn = -1;
  bool m_Editable = false;
};
