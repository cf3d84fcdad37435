// The call graph and stack usage analysis as a tree model: the analysis of
// the program file through the symbol engine with the core support module's
// instruction decoding, the top level (root functions or every function),
// children built level by level as items expand, callees grouped or not,
// recursion and function-pointer leaves, and the two path searches. GUI
// thread only.
#pragma once

#include "ui/framework/TableModel.h"
#include "ui/trace/CallGraphNode.h"

#include <QHash>
#include <QList>

enum CALL_GRAPH_COLUMNS {
  CG_COL_NAME = 0,
  CG_COL_STACK_TOTAL = 1,
  CG_COL_STACK_LOCAL = 2,
  CG_COL_DEPTH = 3,
  CG_COL_CALLED_FROM = 4,
  CG_COL_CALL_SITE = 5,
  CG_COL_COUNT = 6,
};

// Builds the call graph table of the open program file (the symbol engine's
// ELF_InitCallGraph with the store's decoding operations and the warning
// callback); an empty table without a program.
void CallGraph_Analyse();
// Writes an engine message as a warning.
void CallGraph_LogMsg(const char* text, int flags);
// The total stack of a table row; -1 for a row that does not exist.
int CallGraph_GetTotalStack(U32 row);

class CCallGraphDataModel : public CTableModel {
  Q_OBJECT

public:
  static constexpr int kValueRole = 33;

  explicit CCallGraphDataModel(CModelViewWindow* owner = nullptr);
  ~CCallGraphDataModel() override;

  // The top level from the current table, inside one model reset.
  void Build();
  void Clear() override;
  // Builds a node's children once; false when it had some or has no row.
  bool ExpandNode(CallGraphNode* node);
  // Marks the node expanded and builds its children's children.
  void ExpandChildren(CallGraphNode* node);
  // Table rows from the top level down: the ancestors of the item, then the
  // worst stack path from its row; empty for an invalid index.
  QList<U32> GetMaxStackPath(const QModelIndex& index) const;
  // Table rows from a top-level function down to the function the text
  // names; empty when none reaches it within 31 functions.
  QList<U32> FindCallPath(const QString& function) const;
  // Builds the nodes along a path of table rows.
  void ExpandModelPath(const QList<U32>& path);

  void SetGroupCallees(bool on) { m_groupCallees = on; }
  bool GetGroupCallees() const { return m_groupCallees; }

  CallGraphNode* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOf(const CallGraphNode* node, int column = 0) const;
  const QList<CallGraphNode*>& TopLevel() const { return m_topLevel; }

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  // A node for a function id with the row's values, location and name.
  CallGraphNode* MakeNode(U32 function) const;

  QList<CallGraphNode*> m_topLevel;
  bool m_groupCallees = true;
  bool m_inReset = false;  // inside Build's reset: new rows are not announced one by one
  // Names and places looked up once per function and per call address until
  // the next Build or Clear: a function appears under many callers.
  struct Identity {
    QString name;
    CSrcLoc location;
  };
  mutable QHash<U32, Identity> m_identities;
  mutable QHash<U32, CSrcLoc> m_siteLocations;
  CSrcLoc SiteLocation(U32 address) const;
};
