#include "ui/data/FunctionsDataModel.h"

#include "core/FileTypes.h"
#include "core/NumberText.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "device/Device.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"
#include "ui/data/FunctionsWindow.h"

#include <QPixmap>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QCoreApplication>
#include <QPair>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

namespace {

const char* const kTitles[FUNC_COL_COUNT] = {"Name", "Address", "Size", "#Insts", "Class", "Source"};
// The engine's breakpoint list holds no more.
const size_t kMaxMarkedBreakpoints = 256;
// Expansions have no expansions of their own; a deeper chain is damaged input.
const int kMaxInstanceDepth = 4;
// Functions built per hold of the store's lock off the GUI thread, and
// instruction counts made per turn of the GUI thread's event loop.
const size_t kFunctionsPerSlice = 256;
const size_t kCountsPerTurn = 1000;
const std::chrono::microseconds kPauseBetweenSlices(100);

QString FileNameOf(const QString& path)
{
  const int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(cut + 1);
}

// The compilation unit's name stands in for a file only when it names a source.
bool HasSourceExtension(const QString& name)
{
  static const char* const kExtensions[] = {".h", ".c", ".hpp", ".cpp", ".s"};
  for (const char* extension : kExtensions)
    if (name.endsWith(QLatin1String(extension), Qt::CaseInsensitive))
      return true;
  return false;
}

// Builds items from the symbol store; the caller holds the store's lock.
class ItemBuilder {
public:
  FUNC_ITEM Build(ELF_SYM_HANDLE h, int depth)
  {
    FUNC_ITEM item;
    item.symbol = h;
    item.inlined = ElfApi::GetSymTag(h) == ElfApi::kTagInlinedSubroutine;
    const ELF_SYM_HANDLE holder = item.inlined ? ElfApi::GetEnclosingFunc(h) : h;
    item.name = ElfApi::GetSymName(holder, 0).trimmed();
    const CAddrRange range = ElfApi::GetSymAddrRange(h);
    item.start = range.start;
    item.size = range.size;
    item.instCount = CountInsts(h, item.start, item.size);
    item.location = Location(h, item);
    item.srcFile = SourceFile(h, item.location);
    // Expansions are listed under the function they expand, never under
    // another expansion: only functions have them.
    if (!item.inlined && depth < kMaxInstanceDepth)
      AddInstances(item, depth);
    item.countOfFirstInstance = !item.instances.empty();
    if (item.countOfFirstInstance)
      item.instCount = item.instances.front().instCount;
    item.className = ClassName(holder);
    return item;
  }

  // The start that orders a function: its own, else that of an expansion.
  U32 OrderAddr(ELF_SYM_HANDLE h)
  {
    const CAddrRange range = ElfApi::GetSymAddrRange(h);
    if (range.size != 0)
      return range.start;
    U32 lowest = 0xFFFFFFFF;
    for (ELF_SYM_HANDLE e : ElfApi::GetInlineExpansions(h)) {
      const CAddrRange r = ElfApi::GetSymAddrRange(e);
      if (r.start != 0 && r.size != 0)
        lowest = std::min(lowest, r.start);
    }
    return lowest;
  }

  // The counts a build off the GUI thread left out, as Build makes them.
  static void CountItemInsts(FUNC_ITEM& item)
  {
    for (FUNC_ITEM& instance : item.instances)
      CountItemInsts(instance);
    // Instances merged in from another function of the name come after the first.
    item.instCount = item.countOfFirstInstance ? item.instances.front().instCount
                                               : CountFunctionInsts(item.symbol, item.start, item.size);
  }

  bool OnGuiThread() const { return m_GuiThread; }

  static U32 CountFunctionInsts(ELF_SYM_HANDLE h, U32 start, U32 size)
  {
    if (size == 0 || !ElfApi::IsFunction(h))
      return 0;
    const U64 end = U64(start) + size;
    return static_cast<U32>(GetInstCount(start, end > 0xFFFFFFFFull ? 0 : static_cast<U32>(end)));
  }

private:
  U32 CountInsts(ELF_SYM_HANDLE h, U32 start, U32 size) const
  {
    // The code analysis caches belong to the GUI thread.
    return m_GuiThread ? CountFunctionInsts(h, start, size) : 0;
  }

  static CSrcLoc Location(ELF_SYM_HANDLE h, const FUNC_ITEM& item)
  {
    if (!item.inlined)
      return ElfApi::GetSymSrcLoc(h);
    if (item.size == 0)
      return CSrcLoc();
    CSrcLoc call = ElfApi::GetCallSiteSrcLoc(h);
    if ((call.IsEmpty() || call.IsInvalid()) && ElfApi::HasSrcLoc(item.start))
      call = ElfApi::GetLastSrcLoc(item.start);
    return call;
  }

  QString SourceFile(ELF_SYM_HANDLE h, const CSrcLoc& location)
  {
    if (location.IsUsable()) {
      auto known = m_FileNames.constFind(location.file);
      if (known != m_FileNames.constEnd())
        return known.value();
    }
    QString path = CSrcLoc::GetFilePath(location);
    const bool ofLocation = !path.isEmpty();
    if (path.isEmpty())
      path = CSrcLoc::GetFilePath(ElfApi::GetDeclSrcLoc(h));
    if (path.isEmpty()) {
      const QString name = ElfApi::GetSymFileName(h);
      if (HasSourceExtension(name))
        path = name;
    }
    const QString name = FileNameOf(path);
    if (ofLocation && location.IsUsable())
      m_FileNames.insert(location.file, name);
    return name;
  }

  void AddInstances(FUNC_ITEM& item, int depth)
  {
    const ELF_SYM_LIST expansions = ElfApi::GetInlineExpansions(item.symbol);
    if (expansions.isEmpty())
      return;
    QSet<ELF_SYM_HANDLE> handles;
    QSet<QPair<U32, U32>> ranges;
    item.instances.reserve(size_t(expansions.size()));
    for (ELF_SYM_HANDLE e : expansions) {
      if (handles.contains(e))
        continue;
      FUNC_ITEM instance = Build(e, depth + 1);
      if (instance.start == 0 || instance.size == 0)
        continue;
      const QPair<U32, U32> range(instance.start, instance.size);
      if (ranges.contains(range))
        continue;
      handles.insert(e);
      ranges.insert(range);
      instance.row = U32(item.instances.size());
      item.instances.push_back(std::move(instance));
    }
  }

  QString ClassName(ELF_SYM_HANDLE function)
  {
    // Only C++ has classes; the walk up the scopes is the dearest query here.
    if (!function || !m_Cpp)
      return QString();
    const ELF_SYM_HANDLE scope = ElfApi::GetEnclosingScope(function, 4, ElfApi::kTypeScopeTags, m_TypeScopes);
    return scope ? ElfApi::GetSymName(scope, 0).trimmed() : QString();
  }

  const bool m_GuiThread = QCoreApplication::instance() &&
                           QThread::currentThread() == QCoreApplication::instance()->thread();
  const bool m_Cpp = ElfApi::GetSrcLanguage() == SRC_LANG_CPP;
  QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE> m_TypeScopes;
  QHash<U32, QString> m_FileNames;  // by file identifier
};

void LinkItems(std::vector<FUNC_ITEM>& items, FUNC_ITEM* parent, QHash<ELF_SYM_HANDLE, FUNC_ITEM*>& bySymbol)
{
  for (size_t row = 0; row < items.size(); ++row) {
    FUNC_ITEM& item = items[row];
    item.row = U32(row);
    item.parent = parent;
    if (!bySymbol.contains(item.symbol))
      bySymbol.insert(item.symbol, &item);
    LinkItems(item.instances, &item, bySymbol);
  }
}

void ClearItemMarks(std::vector<FUNC_ITEM>& items)
{
  for (FUNC_ITEM& item : items) {
    item.hasBreakpoint = false;
    ClearItemMarks(item.instances);
  }
}

}  // namespace

CFunctionsDataModel::CFunctionsDataModel(CModelViewWindow* owner)
    : CTableModel(owner), m_Window(qobject_cast<const CFunctionsWindow*>(owner))
{
  setObjectName(QStringLiteral("FunctionsDataModel"));
}

CFunctionsDataModel::~CFunctionsDataModel()
{
  CancelFill();
}

// ---- Items ----

FUNC_ITEM* CFunctionsDataModel::GetItem(const QModelIndex& index) const
{
  if (!index.isValid() || index.model() != this)
    return nullptr;
  return static_cast<FUNC_ITEM*>(index.internalPointer());
}

QModelIndex CFunctionsDataModel::IndexOfItem(const FUNC_ITEM* item) const
{
  return item ? createIndex(int(item->row), 0, const_cast<FUNC_ITEM*>(item)) : QModelIndex();
}

QModelIndex CFunctionsDataModel::FindIndexBySymbol(ELF_SYM_HANDLE symbol) const
{
  return IndexOfItem(m_BySymbol.value(symbol, nullptr));
}

FUNC_ITEM* CFunctionsDataModel::FindItemAtAddr(U32 address)
{
  auto after = std::upper_bound(m_ByStart.begin(), m_ByStart.end(), address,
                                [](U32 a, const FUNC_ITEM* item) { return a < item->start; });
  while (after != m_ByStart.begin()) {
    --after;
    if (U64(address) < U64((*after)->start) + (*after)->size)
      return *after;
    // Ranges do not nest far: the one below it decides.
    if (address - (*after)->start > 0x100000)
      break;
  }
  return nullptr;
}

// ---- QAbstractItemModel ----

QModelIndex CFunctionsDataModel::index(int row, int column, const QModelIndex& parent) const
{
  if (row < 0 || column < 0 || column >= FUNC_COL_COUNT)
    return QModelIndex();
  if (parent.isValid()) {
    const FUNC_ITEM* item = GetItem(parent);
    if (!item || parent.column() != 0 || size_t(row) >= item->instances.size())
      return QModelIndex();
    return createIndex(row, column, const_cast<FUNC_ITEM*>(&item->instances[size_t(row)]));
  }
  if (size_t(row) >= m_Items.size())
    return QModelIndex();
  return createIndex(row, column, const_cast<FUNC_ITEM*>(&m_Items[size_t(row)]));
}

QModelIndex CFunctionsDataModel::parent(const QModelIndex& index) const
{
  const FUNC_ITEM* item = GetItem(index);
  return item ? IndexOfItem(item->parent) : QModelIndex();
}

int CFunctionsDataModel::rowCount(const QModelIndex& parent) const
{
  if (!parent.isValid())
    return int(m_Items.size());
  // Only the first column has children, as the tree view asks.
  const FUNC_ITEM* item = GetItem(parent);
  return item && parent.column() == 0 ? int(item->instances.size()) : 0;
}

int CFunctionsDataModel::columnCount(const QModelIndex&) const
{
  return FUNC_COL_COUNT;
}

bool CFunctionsDataModel::hasChildren(const QModelIndex& parent) const
{
  return !parent.isValid() || rowCount(parent) > 0;
}

QVariant CFunctionsDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FUNC_COL_COUNT) {
    if (const CModelViewWindow* owner = GetOwner()) {
      const QString title = owner->GetColumnTitle(section);
      if (!title.isEmpty())
        return title;
    }
    return QString::fromLatin1(kTitles[section]);
  }
  return CTableModel::headerData(section, orientation, role);
}

QVariant CFunctionsDataModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid())
    return QVariant();
  switch (role) {
  case Qt::DisplayRole:
    return GetItemText(index);
  case Qt::DecorationRole:
    return GetItemIcon(index);
  case ITEM_ROLE_VALUE: {
    const FUNC_ITEM* item = GetItem(index);
    if (!item)
      return QVariant();
    switch (index.column()) {
    case FUNC_COL_ADDRESS:
      return qlonglong(item->start);
    case FUNC_COL_SIZE:
      return qlonglong(item->size);
    case FUNC_COL_INSTS:
      return qlonglong(item->instCount);
    default:
      return QVariant();
    }
  }
  case ITEM_ROLE_TOOLTIP_TITLE:
    return 0;
  default:
    return CTableModel::data(index, role);
  }
}

QString CFunctionsDataModel::GetItemText(const QModelIndex& index) const
{
  const FUNC_ITEM* item = GetItem(index);
  if (!item)
    return QString();
  switch (index.column()) {
  case FUNC_COL_NAME: {
    if (!m_Window)
      return QString();
    QString name = item->name;
    if (m_Window->GetDisplayClassNames() && !item->className.isEmpty())
      name = item->className + QLatin1String("::") + name;
    return item->inlined ? QLatin1String("inlined in:  ") + name : name;
  }
  case FUNC_COL_ADDRESS:
    return item->size != 0 ? FormatHex(item->start, 8, false, true) : QString();
  case FUNC_COL_SIZE:
    return FormatDecimalUInt(item->size, true);
  case FUNC_COL_INSTS:
    return FormatDecimalInt(int(item->instCount), true);
  case FUNC_COL_CLASS:
    return item->className;
  case FUNC_COL_SOURCE: {
    // A location whose file the store cannot name shows the file kept at the build.
    const QString text = item->location.IsUsable() ? CSrcLoc::GetDisplayText(item->location) : QString();
    return text.isEmpty() ? item->srcFile : text;
  }
  default:
    return QString();
  }
}

QVariant CFunctionsDataModel::GetItemIcon(const QModelIndex& index) const
{
  const FUNC_ITEM* item = GetItem(index);
  if (!item || index.column() != FUNC_COL_NAME || !GetOwner())
    return QVariant();
  if (item->hasBreakpoint)
    return GetPixmap(QStringLiteral("breakpoint-small.png"), true);
  if (item->inlined)
    return GetPixmap(QStringLiteral("edit-vertical-alignment.png"), true);
  return LetterIcon('f', GetItemIconStyle(index), false);
}

// ---- Rebuilds ----

void CFunctionsDataModel::Clear()
{
  CancelFill();
  ++m_CountSerial;
  BeginReset();
  m_BySymbol.clear();
  m_ByStart.clear();
  m_Items.clear();
  EndReset();
}

namespace {

// The rows of the program's functions. Off the GUI thread the store's lock is
// taken for a slice of functions at a time, so that the GUI thread's queries
// wait for one slice at most; the build stops, empty, once `cancelled` is set
// or another program is loaded.
std::vector<FUNC_ITEM> BuildFunctionItems(const std::atomic<bool>* cancelled)
{
  std::vector<FUNC_ITEM> items;
  ItemBuilder builder;
  const size_t slice = builder.OnGuiThread() ? SIZE_MAX : kFunctionsPerSlice;
  // The store keeps its functions in hash order: by start, so every run
  // lists them alike.
  std::vector<std::pair<U32, ELF_SYM_HANDLE>> functions;
  U32 program = ElfApi::kNoProgramId;
  {
    SymbolStoreLocker lock;
    program = ElfApi::GetProgramId();
    for (ELF_SYM_HANDLE h : ElfApi::GetFunctions())
      functions.emplace_back(builder.OrderAddr(h), h);
  }
  std::sort(functions.begin(), functions.end());
  items.reserve(functions.size());
  QHash<QString, size_t> rowOfName;
  rowOfName.reserve(int(functions.size()));
  for (size_t first = 0; first < functions.size(); first += slice) {
    // The lock is not fair: without a pause between slices this thread takes
    // it again before a waiting GUI thread wakes up.
    if (first > 0 && slice != SIZE_MAX)
      std::this_thread::sleep_for(kPauseBetweenSlices);
    SymbolStoreLocker lock;
    if ((cancelled && cancelled->load()) || ElfApi::GetProgramId() != program)
      return {};
    const size_t last = std::min(functions.size(), first + std::min(slice, functions.size()));
    for (size_t f = first; f < last; ++f) {
      FUNC_ITEM item = builder.Build(functions[f].second, 0);
      if (item.name.isEmpty())
        continue;
      // A function known through its expansions joins the row of its name.
      auto existing = rowOfName.constFind(item.name);
      if (!item.instances.empty() && existing != rowOfName.constEnd()) {
        std::vector<FUNC_ITEM>& instances = items[existing.value()].instances;
        std::move(item.instances.begin(), item.instances.end(), std::back_inserter(instances));
        continue;
      }
      if (existing == rowOfName.constEnd())
        rowOfName.insert(item.name, items.size());
      items.push_back(std::move(item));
    }
  }
  return items;
}

}  // namespace

void CFunctionsDataModel::Fill()
{
  CancelFill();
  ApplyItems(BuildFunctionItems(nullptr));
}

void CFunctionsDataModel::ApplyItems(std::vector<FUNC_ITEM> items)
{
  ++m_CountSerial;
  BeginReset();
  m_Items.swap(items);
  m_BySymbol.clear();
  m_BySymbol.reserve(int(m_Items.size()) * 2);
  m_ByStart.clear();
  LinkItems(m_Items, nullptr, m_BySymbol);
  for (FUNC_ITEM& item : m_Items)
    if (item.size != 0)
      m_ByStart.push_back(&item);
  std::stable_sort(m_ByStart.begin(), m_ByStart.end(),
                   [](const FUNC_ITEM* a, const FUNC_ITEM* b) { return a->start < b->start; });
  EndReset();
  m_CountNext = m_Items.size();
}

// ---- Filling off the GUI thread ----

struct CFunctionsDataModel::FillJob {
  std::atomic<bool> cancelled{false};
  std::vector<FUNC_ITEM> items;  // the thread's result, read once it is joined
  std::thread thread;            // not joinable until the job has started
};

size_t CFunctionsDataModel::s_BackgroundFillFunctions = 4000;

void CFunctionsDataModel::FillInBackground()
{
  CancelFill();
  // A program of a few thousand functions fills in milliseconds: at once.
  if (size_t(ElfApi::GetFunctions().size()) < s_BackgroundFillFunctions) {
    Fill();
    emit Filled();
    return;
  }
  auto job = std::make_shared<FillJob>();
  m_Fill = job;
  // Started on the next turn of the event loop: the rest of an open's
  // reactions then ask the store without waiting for the fill's slices.
  QTimer::singleShot(0, this, [this, job] {
    if (m_Fill == job)
      StartFill(job);
  });
}

void CFunctionsDataModel::StartFill(const std::shared_ptr<FillJob>& job)
{
  job->thread = std::thread([this, job] {
    job->items = BuildFunctionItems(&job->cancelled);
    if (job->cancelled.load())
      return;
    // The destructor joins this thread before the model goes, and Qt drops
    // the calls queued for a deleted object.
    QMetaObject::invokeMethod(
      this,
      [this, job] {
        if (m_Fill == job)
          ApplyFill();
      },
      Qt::QueuedConnection);
  });
}

bool CFunctionsDataModel::IsFilling() const
{
  return m_Fill != nullptr;
}

void CFunctionsDataModel::CompleteFill()
{
  if (m_Fill)
    ApplyFill();
  while (m_CountNext < m_Items.size())
    CountInsts(m_CountSerial, m_Items.size());
}

void CFunctionsDataModel::ApplyFill()
{
  const std::shared_ptr<FillJob> job = std::move(m_Fill);
  m_Fill.reset();
  if (job->thread.joinable())
    job->thread.join();
  else
    job->items = BuildFunctionItems(nullptr);
  // A build that another program stopped left no rows: that program's own fill follows.
  ApplyItems(std::move(job->items));
  m_CountNext = 0;
  const U32 serial = m_CountSerial;
  QTimer::singleShot(0, this, [this, serial] { CountInsts(serial, kCountsPerTurn); });
  emit Filled();
}

void CFunctionsDataModel::CancelFill()
{
  if (!m_Fill)
    return;
  const std::shared_ptr<FillJob> job = std::move(m_Fill);
  m_Fill.reset();
  job->cancelled.store(true);
  if (job->thread.joinable())
    job->thread.join();
}

// The counts of the next rows, announced for their column; the rest follow
// on a later turn of the event loop.
void CFunctionsDataModel::CountInsts(U32 serial, size_t rows)
{
  if (serial != m_CountSerial || m_CountNext >= m_Items.size())
    return;
  const size_t first = m_CountNext;
  const size_t last = std::min(m_Items.size(), first + rows);
  for (size_t row = first; row < last; ++row)
    ItemBuilder::CountItemInsts(m_Items[row]);
  m_CountNext = last;
  emit dataChanged(index(int(first), FUNC_COL_INSTS), index(int(last) - 1, FUNC_COL_INSTS), {Qt::DisplayRole});
  if (last < m_Items.size())
    QTimer::singleShot(0, this, [this, serial] { CountInsts(serial, kCountsPerTurn); });
}

void CFunctionsDataModel::ClearMarks()
{
  ClearItemMarks(m_Items);
}

void CFunctionsDataModel::RefreshBreakpoints()
{
  ClearMarks();
  // One announcement of the whole table at the end tells the views of the
  // cleared marks as well.
  if (!CDevice::Exists() || m_Items.empty()) {
    NotifyMarksChanged();
    return;
  }
  std::vector<DEVICE_BP> breakpoints = CDevice::Instance()->GetBreakpoints();
  if (breakpoints.size() > kMaxMarkedBreakpoints)
    breakpoints.resize(kMaxMarkedBreakpoints);
  for (const DEVICE_BP& bp : breakpoints) {
    if (bp.State != BP_STATE_ON)
      continue;
    const ELF_SYM_HANDLE function = ElfApi::GetFuncAtAddr(bp.Addr, false);
    FUNC_ITEM* item = function ? m_BySymbol.value(function, nullptr) : nullptr;
    // Functions of the symbol table alone have no debugging entry to find.
    if (!item)
      item = FindItemAtAddr(bp.Addr);
    if (!item)
      continue;
    item->hasBreakpoint = true;
    if (item->parent)
      item->parent->hasBreakpoint = true;
  }
  NotifyMarksChanged();
}

// Only the icons of the name column change, and the sort proxy sorts every
// row again when the sort column is in an announced range, whatever the
// roles. A range of several cells repaints the whole viewport: announcing
// the other columns shows the marks without sorting by name again.
void CFunctionsDataModel::NotifyMarksChanged()
{
  const int rows = rowCount();
  if (rows > 0)
    emit dataChanged(index(0, FUNC_COL_NAME + 1), index(rows - 1, columnCount() - 1), {Qt::DecorationRole});
}
