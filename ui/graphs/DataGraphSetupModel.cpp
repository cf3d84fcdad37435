// The setup table of the data graph: its items (the graphed expressions),
// how an expression is checked before it is graphed, and the table side.
#include "ui/graphs/DataGraphModels.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/BaseTypes.h"
#include "core/ErrorTable.h"
#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "core/ValueText.h"
#include "core/ui/Icons.h"
#include "symbols/elf/ElfLocation.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/graphs/HssSampleBuffer.h"
#include "ui/graphs/model/GraphSet.h"
#include "values/Expression.h"
#include "values/Operator.h"
#include "values/StoreQuery.h"
#include "values/Symbol.h"
#include "values/SymbolTags.h"

#include <cfloat>
#include <cmath>

namespace {

// Entries of the message table: why an expression cannot be graphed.
enum : int {
  kNotABaseType = 82,
  kRegisterVariable = 83,
  kUnknownLocation = 84,
};

constexpr U32 kMaxItemSize = 8;
// The start value of a minimum change and its negation, the one of a
// maximum: a graph without two samples has neither.
constexpr double kNoChangeTolerance = 1e-15;
const char kDataGraphWindowName[] = "Data Graph";

bool HasNameOrType(const CSymbol& symbol)
{
  return !symbol.GetRawName().isEmpty() || !symbol.GetTypeName().isEmpty();
}

// The message that refuses the result, or 0 when it can be graphed.
int RefusalOf(const CExpression& expression, const CSymbol& result)
{
  if (!HasNameOrType(result))
    return kNotABaseType;
  // A computed value has a constant for its place: it lies nowhere.
  const ELF_SYM_LOC loc = result.GetDataLoc();
  if (loc.count == 0 || (loc.pieces[0].kind == ELF_LOC_CONST && !ELF_IsMixedLoc(&loc)))
    return kUnknownLocation;
  const U32 size = result.GetSize();
  const U32 kind = result.GetKind();
  const bool function = result.GetHandle() && AskStore(ElfApi::IsFunction, result.GetHandle());
  // Nothing to sample in a value of no bytes either.
  if (size == 0 || size > kMaxItemSize || result.GetArrayInfo().elementCount > 0 || kind == SYM_KIND_STRUCT ||
      kind == SYM_KIND_CLASS || function)
    return kNotABaseType;
  if (expression.UsesRegisterVar())
    return kRegisterVariable;
  return 0;
}

void LogRefusal(int message, const QString& text)
{
  char buffer[512];
  LogError(QString::fromUtf8(ERR_Format(message, buffer, sizeof buffer, text.toUtf8().constData())));
}

// Only names, members and subscripts by number: no operator that reads a
// pointer or an index from memory, casts or computes.
bool IsPlainPlace(const QStringList& postfix)
{
  std::vector<bool> literal;  // per operand on the stack: a number
  for (const QString& token : postfix) {
    const COperator op = COperator::FromText(token);
    if (op.GetId() == OP_NONE) {
      bool number = false;
      token.toULongLong(&number, 0);
      literal.push_back(number);
      continue;
    }
    if (!op.IsBinary() || literal.size() < 2)
      return false;
    const bool rightLiteral = literal.back();
    literal.pop_back();
    literal.pop_back();
    switch (op.GetId()) {
    case OP_SUBSCRIPT:
      if (!rightLiteral)
        return false;
      break;
    case OP_MEMBER:
    case OP_FILE_SCOPE:
      break;
    default:
      return false;
    }
    literal.push_back(false);
  }
  return literal.size() == 1;
}

}  // namespace

void CDataGraphSetupDataModel::SetScopeToSelectedFrame()
{
  // The store looks local names up in one function, which the windows that
  // evaluate set before they do.
  const U64 pc = GetCurrFramePC();
  if (pc <= 0xFFFFFFFFu)
    AskStore(ElfApi::SetScopeAddr, U32(pc));
}

CDataGraphSetupDataModel::Item::~Item() = default;

CDataGraphSetupDataModel::CDataGraphSetupDataModel(CModelViewWindow* owner, CGraphSet* graphs, CHSSBuffer* buffer)
    : CTableModel(owner), m_graphs(graphs), m_buffer(buffer)
{
  setObjectName(QStringLiteral("DataGraphSetupDataModel"));
}

CDataGraphSetupDataModel::~CDataGraphSetupDataModel() = default;

// ---- Items ----

bool CDataGraphSetupDataModel::AddItem(const QString& text)
{
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || FindItem(trimmed) >= 0)
    return false;
  auto item = std::make_unique<Item>();
  item->expression = std::make_unique<CExpression>(trimmed);
  CExpression& expression = *item->expression;
  // All zero: names resolve in the selected frame, so a register local is
  // found and refused.
  SetScopeToSelectedFrame();
  expression.Evaluate(CSrcLoc(0, 0, 0));
  const CSymbol& result = expression.GetResult();
  const int refusal = RefusalOf(expression, result);
  if (refusal != 0) {
    LogRefusal(refusal, trimmed);
    return false;
  }
  item->ranges = expression.m_AccessedRanges;
  item->result = std::make_unique<CSymbol>(result);
  item->local = result.IsLocal();

  // A global whose place no sampled byte can move is read straight from the
  // records. Every range the check read besides the result's own must hold
  // the result and more (the array or structure around it): a pointer or
  // an index read on the way would lie elsewhere, or be the result itself.
  const ELF_SYM_LOC loc = result.GetDataLoc();
  const U64 address = loc.count == 1 ? loc.pieces[0].address : 0;
  const U32 size = result.GetSize();
  bool direct = IsPlainPlace(expression.GetPostfixTokens()) && !item->local && loc.count == 1 &&
                ELF_IsMemoryLoc(&loc) && ELF_IsLocDirect(&loc) && address + size <= CAddrRange::kAddrSpaceEnd &&
                !item->ranges.isEmpty() && item->ranges.last() == CAddrRange(U32(address), size);
  for (int i = 0; direct && i + 1 < item->ranges.size(); ++i) {
    const CAddrRange& around = item->ranges[i];
    direct = around.start <= address && address + size <= around.GetEnd() && around.size > size;
  }
  item->direct = direct;
  item->address = U32(address);
  item->size = size;
  m_items.push_back(std::move(item));
  m_offsetsKnown = false;
  // The check read the value: shown until the first sample, and while the
  // target stays halted.
  SetHaltedValue(GetItemCount() - 1, CHSSBuffer::SampleValueOf(result));
  return true;
}

int CDataGraphSetupDataModel::AddItems(const QStringList& texts)
{
  BeginReset();
  int added = 0;
  for (const QString& text : texts) {
    if (AddItem(text))
      ++added;
  }
  m_ranges = CollectAddrRanges();
  EndReset();
  return added;
}

void CDataGraphSetupDataModel::RemoveItem(int row)
{
  if (row < 0 || row >= GetItemCount())
    return;
  BeginReset();
  m_items.erase(m_items.begin() + row);
  m_offsetsKnown = false;
  m_ranges = CollectAddrRanges();
  EndReset();
}

int CDataGraphSetupDataModel::FindItem(const QString& text) const
{
  for (size_t row = 0; row < m_items.size(); ++row) {
    if (m_items[row]->expression->GetText() == text)
      return int(row);
  }
  return -1;
}

const CDataGraphSetupDataModel::Item* CDataGraphSetupDataModel::ItemAt(int row) const
{
  return row >= 0 && row < GetItemCount() ? m_items[size_t(row)].get() : nullptr;
}

QString CDataGraphSetupDataModel::GetItemText(int row) const
{
  const Item* item = ItemAt(row);
  return item ? item->expression->GetText() : QString();
}

QStringList CDataGraphSetupDataModel::GetItemTexts() const
{
  QStringList texts;
  for (const std::unique_ptr<Item>& item : m_items)
    texts.append(item->expression->GetText());
  return texts;
}

CExpression* CDataGraphSetupDataModel::GetItem(int row) const
{
  const Item* item = ItemAt(row);
  return item ? item->expression.get() : nullptr;
}

int CDataGraphSetupDataModel::GetItemType(int row) const
{
  const Item* item = ItemAt(row);
  if (!item || !HasNameOrType(*item->result))
    return BASE_TYPE_UINT;
  return int(item->result->GetKind());
}

bool CDataGraphSetupDataModel::IsItemAddressLike(int row) const
{
  const Item* item = ItemAt(row);
  if (!item)
    return false;
  const CSymbol& result = *item->result;
  const U32 kind = result.GetKind();
  if (kind == SYM_KIND_POINTER || kind == SYM_KIND_REFERENCE || result.GetArrayInfo().elementCount > 0)
    return true;
  const U32 tag = result.GetHandle() ? AskStore(ElfApi::GetSymTag, result.GetHandle()) : 0;
  return tag == kTagPointerType || tag == kTagReferenceType;
}

QString CDataGraphSetupDataModel::FormatItemValue(int row, double value, bool blocks) const
{
  if (!ItemAt(row))
    return QString();
  const QModelIndex first = index(row, DGS_EXPRESSION);
  int format = DISPLAY_FORMAT_AUTO;
  if (CModelViewWindow* owner = GetOwner())
    format = owner->GetItemDisplayFormat(first);
  else if (first.data(ITEM_ROLE_DISPLAY_FORMAT).isValid())
    format = first.data(ITEM_ROLE_DISPLAY_FORMAT).toInt();
  const int type = GetItemType(row);
  if (type == BASE_TYPE_DOUBLE || type == BASE_TYPE_FLOAT)
    return FormatValue(&value, BASE_TYPE_DOUBLE, format, 0, true, blocks);
  // Negative values as their two's complement, which the type's width cuts.
  U64 bits = 0;
  if (std::isnan(value))
    bits = 0;
  else if (value < 0)
    bits = value <= double(INT64_MIN) ? U64(INT64_MIN) : U64(I64(value));
  else
    bits = value >= 18446744073709551615.0 ? ~U64(0) : U64(value);
  const QString text = FormatValue(&bits, type, format, 0, true, blocks);
  if (!text.isEmpty())
    return text;
  // Kinds the formatter has no width for: a reference is an address, an
  // enumeration or a bit-field unit a number.
  return FormatValue(&bits, type == SYM_KIND_REFERENCE ? BASE_TYPE_POINTER : BASE_TYPE_ULONGLONG, format, 0, true,
                     blocks);
}

double CDataGraphSetupDataModel::GetStat(int row, int column) const
{
  return m_graphs ? m_graphs->GetGraphStat(row, column) : 0.0;
}

// ---- Table ----

bool CDataGraphSetupDataModel::ShowsEntryRow() const
{
  return HasEntryRow();
}

int CDataGraphSetupDataModel::rowCount(const QModelIndex& parent) const
{
  if (parent.isValid())
    return 0;
  return GetItemCount() + (ShowsEntryRow() ? 1 : 0);
}

int CDataGraphSetupDataModel::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : DGS_COLUMN_COUNT;
}

bool CDataGraphSetupDataModel::hasChildren(const QModelIndex& parent) const
{
  return !parent.isValid();
}

QModelIndex CDataGraphSetupDataModel::index(int row, int column, const QModelIndex& parent) const
{
  if (parent.isValid() || row < 0 || column < 0 || column >= DGS_COLUMN_COUNT)
    return QModelIndex();
  if (row < GetItemCount())
    return createIndex(row, column, m_items[size_t(row)]->expression.get());
  if (row == GetItemCount() && ShowsEntryRow())
    return createIndex(row, column, quintptr(row));
  return QModelIndex();
}

QModelIndex CDataGraphSetupDataModel::parent(const QModelIndex&) const
{
  return QModelIndex();
}

Qt::ItemFlags CDataGraphSetupDataModel::flags(const QModelIndex& index) const
{
  Qt::ItemFlags result = CTableModel::flags(index);
  if (index.isValid() && index.row() == GetItemCount() && ShowsEntryRow() && (result & Qt::ItemIsEnabled))
    result |= Qt::ItemIsEditable;
  return result;
}

QVariant CDataGraphSetupDataModel::data(const QModelIndex& index, int role) const
{
  switch (role) {
  case Qt::DisplayRole: {
    const int row = index.isValid() ? index.row() : -1;
    const Item* item = ItemAt(row);
    if (!item)
      return QVariant();
    const int column = index.column();
    const double stat = column >= DGS_VALUE && column <= DGS_MAX_CHANGE ? GetStat(row, column) : 0.0;
    switch (column) {
    case DGS_EXPRESSION:
      return item->expression->GetText();
    case DGS_TYPE:
      if (HasNameOrType(*item->result))
        return item->result->GetTypeName();
      break;
    case DGS_VALUE:
      if (ShowsHaltedValue(row))
        return FormatItemValue(row, item->haltedValue, true);
      return FormatItemValue(row, stat, true);
    case DGS_MIN:
    case DGS_MAX:
      return FormatItemValue(row, stat, true);
    case DGS_AVERAGE:
      return QString::number(stat, 'g', 5);
    case DGS_CHANGES:
      return FormatDecimalU64(stat > 0 ? U64(stat) : 0, true);
    case DGS_MIN_CHANGE:
      if (std::fabs(stat - double(FLT_MAX)) <= kNoChangeTolerance)
        return QStringLiteral("N/A");
      return QString::number(stat, 'g', 6);
    case DGS_MAX_CHANGE:
      if (std::fabs(stat + double(FLT_MAX)) <= kNoChangeTolerance)
        return QStringLiteral("N/A");
      return QString::number(stat, 'g', 6);
    default:
      break;
    }
    return CTableModel::data(index, role);
  }
  case ITEM_ROLE_TOOLTIP_TITLE:
    return 0;
  case Qt::DecorationRole:
    if (index.isValid() && index.column() == DGS_EXPRESSION && index.row() == GetItemCount() && ShowsEntryRow())
      return GetIcon(QStringLiteral("control-000-small.png"));
    return CTableModel::data(index, role);
  case ITEM_ROLE_SORT_LAST:
    return index.isValid() && !index.parent().isValid() && index.row() == GetItemCount();
  default:
    return CTableModel::data(index, role);
  }
}

bool CDataGraphSetupDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  if (role == Qt::EditRole && index.isValid() && index.row() == GetItemCount() && ShowsEntryRow()) {
    const QString text = value.toString();
    if (!text.isEmpty()) {
      SetCommandArgs(kWindowAdd, QString::fromLatin1(kDataGraphWindowName), text);
      TriggerCommand(kWindowAdd);
      return false;
    }
  }
  return CTableModel::setData(index, value, role);
}

QVariant CDataGraphSetupDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (role == Qt::DisplayRole && orientation == Qt::Horizontal) {
    static const char* const kTitles[DGS_COLUMN_COUNT] = {"Expression", "Type", "Value", "Min", "Max", "Average",
                                                         "# Changes", "Min. Change", "Max. Change"};
    if (section >= 0 && section < DGS_COLUMN_COUNT)
      return QString::fromLatin1(kTitles[section]);
  }
  return CTableModel::headerData(section, orientation, role);
}

void CDataGraphSetupDataModel::Clear()
{
  BeginReset();
  // The reset announces every cell: no separate change signal inside it.
  m_timeOrigin = 0;
  m_largestStep = 0;
  m_largestStepTime = 0;
  m_items.clear();
  m_offsetsKnown = false;
  m_ranges.clear();
  EndReset();
}

// The header declares both models and has no source of its own name, which
// is where the build would look for it.
#include "moc_DataGraphModels.cpp"
