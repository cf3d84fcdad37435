/*
 * Turns the symbol engine's call graph table into a tree that is built level by level.
 * CallGraph_Analyse fills the table, Build makes one node per top-level function from it, and
 * ExpandNode adds child nodes as levels open. Nodes hold copies of the engine's values, so they
 * show the stack walk that was current when they were made. Model indexes carry raw node pointers,
 * which stay usable only until Build or Clear deletes the nodes inside a reset. The path searches
 * return table rows, and ExpandModelPath follows such rows to build the matching nodes.
 */
#include "ui/trace/CallGraphDataModel.h"

#include "core/MessageOutput.h"
#include "core/PrefValues.h"
#include "core/ui/Icons.h"
#include "symbols/elf/ElfCallGraph.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/elf/ElfSymbols.h"
#include "symbols/files/StoreAccess.h"
#include "symbols/store/CallGraphOps.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"
#include "values/Expression.h"
#include "values/Symbol.h"

#include <QHash>

namespace {

// Indexed by CALL_GRAPH_COLUMNS, so the order must follow that enum.
const char* const kHeaders[CG_COL_COUNT] = {"Name",  "Stack Total", "Stack Local",
                                            "Depth", "Called From", "Call Site PC"};
const char* const kLimitIcon = "exclamation-small.png";
const char* const kLimitToolTip =
  "Stack usage analysis for this function exceeded the computation limit and was aborted prematurely";
// A path from a top-level function holds at most this many functions.
const U32 kMaxCallPathLength = 31;

// The table row of a function id; kCallGraphNoRow when it has none (the
// symbol map holds 0 for symbols that are no function).
U32 RowOfFunction(U32 function)
{
  const ELF_FUNC_RECORD* funcs = ELF_GetCallGraphFuncs();
  if (!funcs || function >= ELF_GetCallGraphSymCount())
    return kCallGraphNoRow;
  const U32 row = ELF_GetCallGraphSymMap()[function];
  // A map value of 0 may mean row 0 or no function, so the row's own symbol decides. If row 0
  // belongs to symbol 3, symbol 7 mapped to 0 fails the comparison and gets no row.
  return row < ELF_GetCallGraphFuncCount() && funcs[row].symbol == function ? row : kCallGraphNoRow;
}

// The row must exist, as nothing is checked here. Callees and call addresses are copied into the
// node's own vectors, so a node does not point into the engine's table, which the next analysis
// replaces.
CallGraphRow CopyRow(U32 row)
{
  const ELF_FUNC_RECORD& f = ELF_GetCallGraphFuncs()[row];
  CallGraphRow copy;
  copy.row = row;
  copy.function = f.symbol;
  copy.root = f.root != 0;
  copy.start = f.start;
  copy.end = f.end;
  copy.ownFrame = f.ownFrame;
  copy.total = f.total;
  copy.steps = f.steps;
  copy.depth = f.depth;
  copy.flags = f.flags;
  copy.callees.assign(f.callees, f.callees + f.callCount);
  copy.callAddrs.assign(f.callAddrs, f.callAddrs + f.callCount);
  return copy;
}

// The search starts at the node itself, so a function that calls itself directly counts as
// recursion too.
bool IsOnAncestorPath(const CallGraphNode* node, U32 function)
{
  for (const CallGraphNode* n = node; n; n = n->parent)
    if (n->function.function == function)
      return true;
  return false;
}

void ForwardEngineMessage(const char* text, MSG_FLAGS flags)
{
  CallGraph_LogMsg(text, static_cast<int>(flags));
}

}  // namespace

void CallGraph_Analyse()
{
  // Set before the table is built, so that messages raised during the build reach the log.
  ELF_SetCallGraphMsgCallback(ForwardEngineMessage);
  SymbolStoreLocker lock;
  // Without a program file the engine only drops the previous table.
  ELF_InitCallGraph(StoreAccess::GetProgramFile(), ElfApi::GetCallGraphOps());
}

void CallGraph_LogMsg(const char* text, int)
{
  LogWarning(QString::fromUtf8(text ? text : ""));
}

int CallGraph_GetTotalStack(U32 row)
{
  // The engine's table is absent until an analysis has succeeded, hence the null test before the
  // range test.
  if (!ELF_GetCallGraphFuncs() || row >= ELF_GetCallGraphFuncCount())
    return -1;
  return ELF_GetCallGraphFuncs()[row].total;
}

CCallGraphDataModel::CCallGraphDataModel(CModelViewWindow* owner) : CTableModel(owner)
{
  setObjectName(QStringLiteral("CallGraphDataModel"));
}

CCallGraphDataModel::~CCallGraphDataModel()
{
  // Deleting the top level frees the whole tree, because each node's destructor deletes its
  // children.
  qDeleteAll(m_topLevel);
}

// ---- The tree ----

void CCallGraphDataModel::Build()
{
  BeginReset();
  // ExpandNode also runs inside this reset; the flag keeps it from calling beginInsertRows, which
  // must not be nested in a model reset.
  m_inReset = true;
  qDeleteAll(m_topLevel);
  m_topLevel.clear();
  // Both caches are keyed by values of the loaded program (symbol ids and addresses), so entries
  // from an earlier table could give wrong names or places.
  m_identities.clear();
  m_siteLocations.clear();
  const bool rootsOnly = GetPrefValue(PREF_CG_GROUP_BY_ROOT_FUNCS) != 0;
  const ELF_FUNC_RECORD* funcs = ELF_GetCallGraphFuncs();
  const U32 count = funcs ? ELF_GetCallGraphFuncCount() : 0;
  int limited = 0;
  for (U32 r = 0; r < count; ++r) {
    if (rootsOnly && !funcs[r].root)
      continue;
    // Must come before MakeNode, which copies the row's total, depth, steps and flags as this walk
    // leaves them.
    ELF_CalcStackUsage(r);
    CallGraphNode* node = MakeNode(funcs[r].symbol);
    // The row is the list's size before the append: the first node gets 0. With root functions
    // only, it therefore differs from the table row r.
    node->row = static_cast<U32>(m_topLevel.size());
    node->depth = 0;
    m_topLevel.append(node);
    // The first level of children is built at once, because hasChildren looks only at nodes that
    // exist; without it no top-level item could be opened.
    ExpandNode(node);
    if (funcs[r].steps > kCallGraphStepLimit)
      ++limited;
  }
  m_inReset = false;
  EndReset();
  // One warning after the reset sums up all aborted walks instead of one message per function.
  if (limited != 0)
    LogWarning(QStringLiteral("Call Graph analysis of ") + QString::number(limited) +
               QStringLiteral(" function(s) was aborted prematurely at computation limit."));
}

void CCallGraphDataModel::Clear()
{
  BeginReset();
  qDeleteAll(m_topLevel);
  m_topLevel.clear();
  m_identities.clear();
  m_siteLocations.clear();
  EndReset();
}

CSrcLoc CCallGraphDataModel::SiteLocation(U32 address) const
{
  // Filled on demand from a const method, which is why the cache is mutable.
  auto it = m_siteLocations.constFind(address);
  if (it == m_siteLocations.constEnd())
    it = m_siteLocations.insert(address, ElfApi::GetSrcLoc(address));
  return *it;
}

CallGraphNode* CCallGraphDataModel::MakeNode(U32 function) const
{
  auto* node = new CallGraphNode;
  const U32 row = RowOfFunction(function);
  // Without a row, as for a call through a function pointer, the node keeps the default values of
  // CallGraphRow.
  if (row != kCallGraphNoRow)
    node->function = CopyRow(row);
  // Only name and location are cached; the stack values above are copied afresh for each node,
  // since they change with the walk.
  auto known = m_identities.constFind(function);
  if (known == m_identities.constEnd()) {
    Identity id;
    if (row == kCallGraphNoRow) {
      id.location = ElfApi::GetSrcLoc(0);
    } else {
      id.location = ElfApi::GetSrcLoc(node->function.start);
      // The row's own function: its first instruction may belong to an inline
      // expansion, or lie inside a larger symbol (library code with several
      // entry points), whose names are not the row's.
      ELF_SYM_HANDLE handle = ElfApi::GetFuncAtAddr(node->function.start, true);
      // The symbol found by address is accepted only if it starts exactly at the row's start. For
      // a row at 0x120 inside a symbol starting at 0x100, the handle is fetched by the row's
      // symbol id instead.
      if (!handle || ElfApi::GetSymAddrRange(handle).start != node->function.start) {
        SymbolStoreLocker lock;
        if (ELF_FILE* file = StoreAccess::GetProgramFile())
          handle = ELF_GetSymHandle(file, static_cast<I32>(function));
      }
      if (handle)
        id.name = ElfApi::GetSymName(handle, 0);
    }
    // Covers both a callee without a row and a function for which no symbol name was found.
    if (id.name.isEmpty())
      id.name = QStringLiteral("<fp-call>");
    known = m_identities.insert(function, id);
  }
  node->location = known->location;
  node->name = known->name;
  return node;
}

bool CCallGraphDataModel::ExpandNode(CallGraphNode* node)
{
  // Existing children are never rebuilt, so a later change of the grouping shows only after the
  // next Build. A function without calls passes this test each time and returns true with nothing
  // added.
  if (!node || !node->children.isEmpty() || RowOfFunction(node->function.function) == kCallGraphNoRow)
    return false;
  QList<CallGraphNode*> made;
  QHash<U32, CallGraphNode*> firstChildOf;
  const CallGraphRow& f = node->function;
  for (size_t i = 0; i < f.callees.size(); ++i) {
    const U32 callee = f.callees[i];
    const U32 address = f.callAddrs[i];
    const CSrcLoc site = SiteLocation(address);
    CallGraphNode* earlier = firstChildOf.value(callee, nullptr);
    // With calls to A, B and A at 0x100, 0x104 and 0x108, grouping gives two children, A holding
    // 0x100 and 0x108. Without grouping there are three children with one call site each.
    if (m_groupCallees && earlier) {
      earlier->callSites.append(address);
      earlier->callSiteLocations.append(site);
      continue;
    }
    CallGraphNode* child = MakeNode(callee);
    child->callSites = {address};
    child->callSiteLocations = {site};
    // A callee already on the path becomes a leaf, or the tree would go on without end. Clearing
    // function and row makes ExpandNode refuse it and keeps path searches from matching it, while
    // its copied callees and total remain.
    if (callee != ELF_CG_INDIRECT && IsOnAncestorPath(node, callee)) {
      child->name += QStringLiteral(" <recursion>");
      child->function.flags = ELF_CG_RECURSION;
      child->function.ownFrame = -1;
      child->function.depth = 0;
      child->function.function = kCallGraphNoRow;
      child->function.row = kCallGraphNoRow;
    }
    child->row = static_cast<U32>(made.size());
    child->depth = node->depth + 1;
    child->parent = node;
    made.append(child);
    if (!earlier)
      firstChildOf.insert(callee, child);
  }
  // Rows that appear below a node the views know are announced.
  const bool announce = !m_inReset && !made.isEmpty();
  if (announce)
    beginInsertRows(IndexOf(node), 0, made.size() - 1);
  // The list is replaced between the begin and end calls because rowCount reads it directly; views
  // must not see the new count before the insertion is announced.
  node->children = made;
  // Sets row and parent of the new children, on which IndexOf and parent rely.
  node->Renumber();
  if (announce)
    endInsertRows();
  return true;
}

void CCallGraphDataModel::ExpandChildren(CallGraphNode* node)
{
  if (!node)
    return;
  ExpandNode(node);
  node->expanded = true;
  // Works one level ahead of the view, so that hasChildren is already right for the rows that now
  // appear. Only the children's own lists change, so the loop's list stays stable.
  for (CallGraphNode* child : node->children)
    ExpandNode(child);
}

// ---- Paths ----

QList<U32> CCallGraphDataModel::GetMaxStackPath(const QModelIndex& index) const
{
  const CallGraphNode* node = NodeOf(index);
  if (!node)
    return {};
  // Ancestors are walked upwards and prepended, so the top level comes first. A recursion leaf
  // below rows 4 and 9 has no row of its own and yields just 4, 9.
  QList<U32> path;
  for (const CallGraphNode* n = node->parent; n; n = n->parent)
    path.prepend(n->function.row);
  // The rows' totals and depths are those of the walk from this top level.
  ELF_CalcStackUsage(node->TopLevel()->function.row);
  U32 worst[ELF_CG_MAX_PATH];
  const I32 count = node->function.row == kCallGraphNoRow ? 0 : ELF_GetWorstCallPath(node->function.row, worst);
  for (I32 i = 0; i < count; ++i)
    if (worst[i] != ELF_CG_PATH_CYCLE)
      path.append(worst[i]);
  return path;
}

QList<U32> CCallGraphDataModel::FindCallPath(const QString& function) const
{
  bool valid = false;
  const U64 address = EvaluateExpression(function, CSrcLoc()).GetAddress(&valid);
  // The program's addresses have 32 bits, so a larger value is rejected rather than cut off by the
  // cast below.
  if (!valid || address > 0xFFFFFFFFull)
    return {};
  U32 target = kCallGraphNoRow;
  {
    SymbolStoreLocker lock;
    ELF_FILE* file = StoreAccess::GetProgramFile();
    if (!file)
      return {};
    U32 link = static_cast<U32>(address);
    // Symbols are looked up by link address; in a relocated program the evaluated address is
    // mapped back first.
    if (ELF_GetRelocRegionCount() > 0)
      link = ELF_UnrelocateAddr(link);
    const I32 symbol = ELF_FindSymByAddr(file, link, true);
    if (symbol < 0)
      return {};
    target = RowOfFunction(static_cast<U32>(symbol));
  }
  if (target == kCallGraphNoRow)
    return {};
  const ELF_FUNC_RECORD* funcs = ELF_GetCallGraphFuncs();
  for (const CallGraphNode* top : m_topLevel) {
    const U32 r = top->function.row;
    if (r == kCallGraphNoRow)
      continue;
    if (r == target)
      return {target};
    const ELF_FUNC_RECORD& f = funcs[r];
    QList<U32> tried;
    for (U32 i = 0; i < f.callCount; ++i) {
      const U32 c = RowOfFunction(f.callees[i]);
      // Skips callees without a row, direct recursion, and functions called repeatedly, whose
      // search would only repeat the same result.
      if (c == kCallGraphNoRow || c == r || tried.contains(c))
        continue;
      tried.append(c);
      U32 path[kMaxCallPathLength];
      // The top-level row fills entry 0 here, and the search continues from position 1 with the
      // callee. The first path found in top-level and call order is returned, which need not be
      // the shortest.
      path[0] = r;
      U32 steps = 0;
      const I32 length = ELF_FindCallPath(c, target, 1, &steps, kMaxCallPathLength, path);
      if (length > 0) {
        QList<U32> found;
        for (I32 k = 0; k < length; ++k)
          found.append(path[k]);
        return found;
      }
    }
  }
  return {};
}

void CCallGraphDataModel::ExpandModelPath(const QList<U32>& path)
{
  if (path.isEmpty())
    return;
  CallGraphNode* node = nullptr;
  for (CallGraphNode* top : m_topLevel) {
    if (top->function.row == path.first()) {
      node = top;
      break;
    }
  }
  if (!node)
    return;
  // Nodes made below copy their values from this walk; nodes that already exist keep theirs.
  ELF_CalcStackUsage(path.first());
  ExpandChildren(node);
  for (int i = 1; i < path.size(); ++i) {
    CallGraphNode* next = nullptr;
    for (CallGraphNode* child : node->children) {
      if (child->function.row == path[i]) {
        next = child;
        break;
      }
    }
    // A path that leaves the tree ends quietly, and the levels built so far stay.
    if (!next)
      return;
    node = next;
    ExpandChildren(node);
  }
}

// ---- Items ----

CallGraphNode* CCallGraphDataModel::NodeOf(const QModelIndex& index) const
{
  // The model test matters because the pointer of another model's index would be cast to a node.
  if (!index.isValid() || index.model() != this)
    return nullptr;
  return static_cast<CallGraphNode*>(index.internalPointer());
}

QModelIndex CCallGraphDataModel::IndexOf(const CallGraphNode* node, int column) const
{
  if (!node)
    return QModelIndex();
  return createIndex(static_cast<int>(node->row), column, const_cast<CallGraphNode*>(node));
}

QModelIndex CCallGraphDataModel::index(int row, int column, const QModelIndex& parent) const
{
  if (row < 0 || column < 0 || column >= CG_COL_COUNT)
    return QModelIndex();
  if (!parent.isValid()) {
    if (row >= m_topLevel.size())
      return QModelIndex();
    return createIndex(row, column, m_topLevel[row]);
  }
  const CallGraphNode* node = NodeOf(parent);
  // Only column 0 has children, the usual Qt convention, which rowCount and hasChildren follow as
  // well.
  if (!node || parent.column() != 0 || row >= node->children.size())
    return QModelIndex();
  return createIndex(row, column, node->children[row]);
}

QModelIndex CCallGraphDataModel::parent(const QModelIndex& child) const
{
  const CallGraphNode* node = NodeOf(child);
  if (!node || !node->parent)
    return QModelIndex();
  return IndexOf(node->parent, 0);
}

int CCallGraphDataModel::rowCount(const QModelIndex& parent) const
{
  if (!parent.isValid())
    return m_topLevel.size();
  const CallGraphNode* node = NodeOf(parent);
  return node && parent.column() == 0 ? node->children.size() : 0;
}

int CCallGraphDataModel::columnCount(const QModelIndex&) const
{
  return CG_COL_COUNT;
}

bool CCallGraphDataModel::hasChildren(const QModelIndex& parent) const
{
  if (!parent.isValid())
    return true;
  const CallGraphNode* node = NodeOf(parent);
  return node && parent.column() == 0 && !node->children.isEmpty();
}

QVariant CCallGraphDataModel::data(const QModelIndex& index, int role) const
{
  const CallGraphNode* node = NodeOf(index);
  if (!node)
    return QVariant();
  const int column = index.column();
  switch (role) {
  case Qt::DisplayRole:
    switch (column) {
    case CG_COL_NAME:
      return node->name;
    case CG_COL_STACK_TOTAL:
      return node->TotalStackText();
    case CG_COL_STACK_LOCAL:
      return node->LocalStackText();
    case CG_COL_DEPTH:
      return node->DepthText();
    case CG_COL_CALLED_FROM:
      return node->CalledFromText();
    case CG_COL_CALL_SITE:
      return node->CallSiteText();
    default:
      return QVariant();
    }
  // Plain numbers for the columns that have one; Name and Called From fall through to the base
  // class.
  case kValueRole:
    switch (column) {
    case CG_COL_STACK_TOTAL:
      return static_cast<qlonglong>(node->TotalStackValue());
    case CG_COL_STACK_LOCAL:
      return static_cast<qlonglong>(node->LocalStackValue());
    case CG_COL_DEPTH:
      return static_cast<qlonglong>(node->DepthValue());
    case CG_COL_CALL_SITE:
      return static_cast<qlonglong>(node->CallSiteValue());
    default:
      break;
    }
    break;
  case Qt::DecorationRole:
    if (column == CG_COL_DEPTH && node->HitLimit())
      return GetIcon(QLatin1String(kLimitIcon));
    break;
  case Qt::ToolTipRole:
    if (column == CG_COL_DEPTH && node->HitLimit())
      return QString::fromLatin1(kLimitToolTip);
    // Answers with an empty text instead of asking the base class, unlike the other roles.
    return QString();
  default:
    break;
  }
  return CTableModel::data(index, role);
}

QVariant CCallGraphDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < CG_COL_COUNT)
    return QString::fromLatin1(kHeaders[section]);
  return CTableModel::headerData(section, orientation, role);
}
