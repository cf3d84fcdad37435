/*
 * Holds one tree item of the call graph and turns its copied table row into display texts and
 * plain numbers. A node owns its children, and Renumber restores their row and parent links after
 * a list changes. Texts and values treat unknown stack use alike: N/A in the text is -1 in the
 * number.
 */
#include "ui/trace/CallGraphNode.h"

#include "core/NumberText.h"
#include "symbols/elf/ElfCallGraph.h"

namespace {

// Must equal the text that CCallGraphDataModel::ExpandNode appends, because IsRecursionLeaf tests
// for it.
const QString kRecursionMark = QStringLiteral(" <recursion>");

bool HasCalls(const CallGraphRow& f)
{
  return !f.callees.empty();
}

}  // namespace

CallGraphNode::~CallGraphNode()
{
  qDeleteAll(children);
}

bool CallGraphNode::IsRecursionLeaf() const
{
  return function.function == kCallGraphNoRow && function.flags == ELF_CG_RECURSION && name.endsWith(kRecursionMark);
}

const CallGraphNode* CallGraphNode::TopLevel() const
{
  const CallGraphNode* n = this;
  while (n->parent)
    n = n->parent;
  return n;
}

void CallGraphNode::Renumber()
{
  // Iterative: a path may be long and every level renumbers its subtree.
  QList<CallGraphNode*> pending{this};
  while (!pending.isEmpty()) {
    CallGraphNode* n = pending.takeLast();
    for (int i = 0; i < n->children.size(); ++i) {
      CallGraphNode* c = n->children[i];
      c->parent = n;
      c->row = static_cast<U32>(i);
      pending.append(c);
    }
  }
}

QString CallGraphNode::TotalStackText() const
{
  // Without calls the total is the function's own frame.
  if (!HasCalls(function))
    return LocalStackText();
  if (function.flags == 0)
    return FormatDecimalInt(function.total, true);
  // A flag means that the analysis is incomplete, so a positive total is marked with a plus sign.
  if (function.total > 0)
    return FormatDecimalInt(function.total, true) + QLatin1Char('+');
  return QStringLiteral("N/A");
}

QString CallGraphNode::LocalStackText() const
{
  return function.ownFrame >= 0 ? FormatDecimalInt(function.ownFrame, true) : QStringLiteral("N/A");
}

QString CallGraphNode::DepthText() const
{
  QString text = QString::number(function.depth);
  // Depth 0 shows no marks even with flags set, as on a recursion leaf. Depth 3 with recursion and
  // an unknown callee reads "3 + R + FP".
  if (function.depth == 0)
    return text;
  if (function.flags & ELF_CG_RECURSION)
    text += QStringLiteral(" + R");
  if (function.flags & ELF_CG_UNKNOWN_CALLEE)
    text += QStringLiteral(" + FP");
  if (function.flags & ELF_CG_DEPTH_LIMIT)
    text += QStringLiteral(" + ?");
  return text;
}

QString CallGraphNode::CalledFromText() const
{
  QString text;
  for (const CSrcLoc& loc : callSiteLocations) {
    if (!text.isEmpty())
      text += QStringLiteral(", ");
    text += CSrcLoc::GetDisplayText(loc);
  }
  return text;
}

QString CallGraphNode::CallSiteText() const
{
  QString text;
  for (int i = 0; i < callSites.size(); ++i) {
    if (i > 0)
      text += QStringLiteral(", ");
    text += FormatHex(callSites[i], 8, false, true);
  }
  return text;
}

I64 CallGraphNode::TotalStackValue() const
{
  if (!HasCalls(function))
    return function.ownFrame < 0 ? -1 : function.ownFrame;
  // Follows the same cases as TotalStackText, without the plus sign.
  if (function.flags == 0 || function.total > 0)
    return function.total;
  return -1;
}

I64 CallGraphNode::LocalStackValue() const
{
  return function.ownFrame;
}

I64 CallGraphNode::DepthValue() const
{
  return function.depth;
}

I64 CallGraphNode::CallSiteValue() const
{
  // Grouped calls are represented by their first address; a top-level node has no call site and
  // gives 0.
  return callSites.isEmpty() ? 0 : callSites.first();
}
