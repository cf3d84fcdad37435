// One node of the call graph tree: a function as top-level entry or as the
// callee of its parent, with a copy of the function's row of the call graph
// table as it stood when the node was made. Nothing points into the engine's
// arrays, which the next analysis frees.
#pragma once

#include "core/Types.h"
#include "symbols/store/SrcLoc.h"

#include <QList>
#include <QString>

#include <vector>

constexpr U32 kCallGraphNoRow = 0xFFFFFFFF;
constexpr U64 kCallGraphStepLimit = 1000000;

// The values of a call graph table row (ELF_FUNC_RECORD) the tree shows.
struct CallGraphRow {
  U32 row = kCallGraphNoRow;       // table row; kCallGraphNoRow for none
  U32 function = kCallGraphNoRow;  // function id (symbol index); kCallGraphNoRow for none
  bool root = false;
  U32 start = 0;
  U32 end = 0;
  I32 ownFrame = -1;
  I32 total = 0;
  U64 steps = 0;
  U32 depth = 0;
  U32 flags = 0;
  std::vector<U32> callees;   // function id per call, ELF_CG_INDIRECT for a call through a register
  std::vector<U32> callAddrs;
};

struct CallGraphNode {
  U32 row = 0;    // among its parent's children, or among the top-level nodes
  U32 depth = 0;  // tree level: 0 at the top
  bool expanded = false;
  QList<CSrcLoc> callSiteLocations;
  CSrcLoc location;
  QString name;
  QList<U32> callSites;
  CallGraphRow function;
  QList<CallGraphNode*> children;  // owned
  CallGraphNode* parent = nullptr;

  CallGraphNode() = default;
  CallGraphNode(const CallGraphNode&) = delete;
  CallGraphNode& operator=(const CallGraphNode&) = delete;
  ~CallGraphNode();

  bool IsRecursionLeaf() const;
  bool HitLimit() const { return function.steps > kCallGraphStepLimit; }
  // The top-level node above this one (itself at the top).
  const CallGraphNode* TopLevel() const;
  // Rows and parents of everything below, from the lists' order.
  void Renumber();

  // Texts and numeric values of the columns.
  QString TotalStackText() const;
  QString LocalStackText() const;
  QString DepthText() const;
  QString CalledFromText() const;
  QString CallSiteText() const;
  I64 TotalStackValue() const;
  I64 LocalStackValue() const;
  I64 DepthValue() const;
  I64 CallSiteValue() const;
};
