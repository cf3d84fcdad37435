// The data graph's setup and samples tables over the demo program's symbols
// (nothing connected: each value comes from a record the test writes): the
// statistics' texts, the entry row that runs Window.Add, value formats, the
// samples' rows, times, export texts and time look-up, and the values read
// straight from records against the full evaluation. Both models run under
// QAbstractItemModelTester, over a graph set without a plot widget.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandTable.h"
#include "core/BaseTypes.h"
#include "core/EnumTable.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"
#include "ui/graphs/DataGraphModels.h"
#include "ui/graphs/HssSampleBuffer.h"
#include "ui/graphs/model/GraphSet.h"
#include "values/Expression.h"
#include "values/Symbol.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QtEndian>

#include <cstring>
#include <map>
#include <random>

namespace tarsus::test::dgmodels {

const char kProgram[] = "demo_systick_O0_d5";
const QAbstractItemModelTester::FailureReportingMode kFatal = QAbstractItemModelTester::FailureReportingMode::Fatal;

template <class T>
QByteArray Bytes(T value)
{
  return QByteArray(reinterpret_cast<const char*>(&value), int(sizeof value));
}

// A raw HSS record: the stamp, then the bytes of every range, zero but for
// the values written at their addresses.
QByteArray RawRecord(U32 stamp, const QAddrRanges& ranges, const std::map<U32, QByteArray>& values)
{
  QByteArray record = Bytes(stamp);
  for (const CAddrRange& range : ranges) {
    QByteArray image(int(range.size), '\0');
    for (const auto& value : values) {
      if (value.first >= range.start && value.first + U64(value.second.size()) <= range.GetEnd())
        std::memcpy(image.data() + (value.first - range.start), value.second.constData(), size_t(value.second.size()));
    }
    record += image;
  }
  return record;
}

// A global's address by nm, which runs once for the program.
U32 Address(const std::string& elf, const std::string& name)
{
  static std::map<std::string, U32> addresses;
  if (addresses.empty()) {
    for (const NmSymbol& symbol : Nm(elf))
      addresses[symbol.name] = U32(symbol.addr);
  }
  const auto it = addresses.find(name);
  EXPECT_NE(it, addresses.end()) << name;
  return it == addresses.end() ? 0 : it->second;
}

// An owner as the data graph is one: a view whose delegate shows the entry row.
class OwnerWindow : public CModelViewWindow {
public:
  OwnerWindow() : CModelViewWindow(nullptr, QStringLiteral("Data Graph"))
  {
    auto* view = new CTreeView(this, false);
    setCentralWidget(view);
    SetView(view, false);
  }
};

// The demo program in the symbol store for the suite; each case gets a plot,
// a buffer and the two models over them, as the window wires them.
class DataGraphModels : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    const FirmwareVariant* variant = FindFirmware(kProgram);
    if (!HaveFirmware() || !variant)
      return;
    s_elf = variant->Elf();
  }

  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_FALSE(s_elf.empty());
    std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
    ASSERT_EQ(ElfApi::Load(QString::fromStdString(s_elf)), 0);
  }
  void TearDown() override
  {
    std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
    ElfApi::Close();
  }

  // Adds the texts as the window does: a graph per added item, the buffer
  // laid out for the merged ranges.
  int Add(const QStringList& texts)
  {
    const int added = setup.AddItems(texts);
    for (int row = setup.GetItemCount() - added; row < setup.GetItemCount(); ++row)
      graphs.AddGraph(setup.GetItemText(row), setup.GetItemType(row), QString());
    buffer.ResetLayout(setup.GetAddrRanges());
    samples.ResetData();
    return added;
  }
  void Record(U32 stamp, const std::map<U32, QByteArray>& values)
  {
    const QByteArray raw = RawRecord(stamp, buffer.GetLayout().ranges, values);
    ASSERT_GT(buffer.AddRawRecords(reinterpret_cast<const U8*>(raw.constData()), U64(raw.size())), 0u);
  }
  QVariant SetupCell(int row, int column, int role = Qt::DisplayRole) const
  {
    return setup.data(setup.index(row, column), role);
  }
  QVariant Sample(int row, int column, int role = Qt::DisplayRole) const
  {
    return samples.data(samples.index(row, column), role);
  }

  static std::string s_elf;
  CGraphSet graphs;
  CHSSBuffer buffer;
  CDataGraphSetupDataModel setup{nullptr, &graphs, &buffer};
  CDataGraphSamplesDataModel samples{nullptr, &setup, &buffer};
};

std::string DataGraphModels::s_elf;

TEST_F(DataGraphModels, StatisticsShowInTheirColumnsFormats)
{
  QAbstractItemModelTester tester(&setup, kFatal);
  ASSERT_EQ(Add({"g_tick"}), 1);
  EXPECT_EQ(setup.rowCount(), 1);
  EXPECT_EQ(setup.columnCount(), 9);
  // No sample yet: neither change has a value.
  EXPECT_EQ(SetupCell(0, DGS_MIN_CHANGE).toString(), "N/A");
  EXPECT_EQ(SetupCell(0, DGS_MAX_CHANGE).toString(), "N/A");
  EXPECT_EQ(SetupCell(0, DGS_CHANGES).toString(), "0");

  CGraph& graph = graphs.GetGraph(0);
  ASSERT_TRUE(graph.AddSample(0, 3));
  ASSERT_TRUE(graph.AddSample(10, 3.5));
  ASSERT_TRUE(graph.AddSample(20, 2));
  graph.average = 1.234567;
  const struct {
    int column;
    const char* text;
  } cells[] = {{DGS_EXPRESSION, "g_tick"}, {DGS_VALUE, "2"},        {DGS_MIN, "2"},
               {DGS_MAX, "3"},             {DGS_AVERAGE, "1.2346"}, {DGS_CHANGES, "2"},
               {DGS_MIN_CHANGE, "-1.5"},   {DGS_MAX_CHANGE, "0.5"}};
  for (const auto& cell : cells) {
    EXPECT_EQ(SetupCell(0, cell.column).toString(), cell.text) << cell.column;
  }
  EXPECT_EQ(SetupCell(0, DGS_TYPE).toString(), setup.GetItem(0)->GetResult().GetTypeName());
  EXPECT_FALSE(SetupCell(0, DGS_TYPE).toString().isEmpty());
  EXPECT_EQ(setup.headerData(DGS_CHANGES, Qt::Horizontal).toString(), "# Changes");
  // No row beyond the items, no plot: nothing and zero.
  EXPECT_FALSE(SetupCell(1, DGS_VALUE).isValid());
  CDataGraphSetupDataModel alone(nullptr, nullptr, nullptr);
  ASSERT_TRUE(alone.AddItem("g_tick"));
  EXPECT_EQ(alone.GetStat(0, DGS_MIN_CHANGE), 0.0);
  EXPECT_EQ(alone.data(alone.index(0, DGS_MIN_CHANGE)).toString(), "0");
}

TEST_F(DataGraphModels, TextTypedIntoTheEntryRowRunsWindowAdd)
{
  QStringList calls;
  TestCommandWindow commands{[&calls](int n) { calls << GetCommandName(n) + " " + GetCommandArgs(n).join("|"); }};
  OwnerWindow owner;
  CDataGraphSetupDataModel model(&owner, &graphs, &buffer);
  owner.SetModel(&model);
  owner.SetEntryRow(true);
  QAbstractItemModelTester tester(&model, kFatal);
  ASSERT_TRUE(model.AddItem("g_tick"));
  ASSERT_EQ(model.rowCount(), 2);
  const QModelIndex entry = model.index(1, DGS_EXPRESSION);
  EXPECT_TRUE(model.flags(entry) & Qt::ItemIsEditable);
  EXPECT_FALSE(model.flags(model.index(0, DGS_EXPRESSION)) & Qt::ItemIsEditable);
  EXPECT_TRUE(model.data(entry, ITEM_ROLE_SORT_LAST).toBool());
  EXPECT_FALSE(model.data(model.index(0, 0), ITEM_ROLE_SORT_LAST).toBool());
  EXPECT_FALSE(model.data(entry).isValid());
  EXPECT_FALSE(model.data(entry, Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_EQ(model.data(entry, ITEM_ROLE_TOOLTIP_TITLE).toInt(), 0);

  EXPECT_FALSE(model.setData(entry, QString(), Qt::EditRole));
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_FALSE(model.setData(entry, QStringLiteral("x"), Qt::EditRole));
  EXPECT_EQ(calls, QStringList{"Window.Add Data Graph|x"});
  // The command adds; the model itself does not.
  EXPECT_EQ(model.rowCount(), 2);
  owner.SetEntryRow(false);
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_FALSE(model.index(1, 0).isValid());
}

struct FormatCase {
  const char* expression;
  int format;
  double value;
  bool blocks;
  const char* text;
};

TEST_F(DataGraphModels, ValuesShowInTheItemsFormatAndType)
{
  const FormatCase cases[] = {
      {"g_int", DISPLAY_FORMAT_DEC, -1, false, "-1"},
      {"g_int", DISPLAY_FORMAT_HEX, -1, false, "0xFFFFFFFF"},
      {"g_int", DISPLAY_FORMAT_DEC, 42, false, "42"},
      {"g_short", DISPLAY_FORMAT_DEC, -2, false, "-2"},
      {"g_short", DISPLAY_FORMAT_HEX, -2, false, "0xFFFE"},
      {"g_uchar", DISPLAY_FORMAT_DEC, 250, false, "250"},
      {"g_tick", DISPLAY_FORMAT_DEC, 4000000000.0, false, "4000000000"},
      {"g_tick", DISPLAY_FORMAT_HEX, 255, false, "0xFF"},
      {"g_llong", DISPLAY_FORMAT_DEC, -5, false, "-5"},
      // Floating types ignore the format.
      {"g_double", DISPLAY_FORMAT_HEX, -2.25, false, "-2.25"},
      {"g_float", DISPLAY_FORMAT_DEC, 1.5, false, "1.5"},
  };
  for (const FormatCase& c : cases) {
    const int row = setup.FindItem(c.expression) >= 0 ? setup.FindItem(c.expression) : setup.GetItemCount();
    if (row == setup.GetItemCount()) {
      ASSERT_TRUE(setup.AddItem(c.expression)) << c.expression;
    }
    setup.setData(setup.index(row, 0), c.format, ITEM_ROLE_DISPLAY_FORMAT);
    EXPECT_EQ(setup.FormatItemValue(row, c.value, c.blocks), c.text) << c.expression << " " << c.format;
  }
  EXPECT_TRUE(setup.FormatItemValue(setup.GetItemCount(), 1, false).isEmpty());
  EXPECT_EQ(setup.GetItemType(setup.GetItemCount()), BASE_TYPE_UINT);
  EXPECT_FALSE(setup.IsItemAddressLike(setup.GetItemCount()));
}

// What the window's default display formats go by.
TEST_F(DataGraphModels, ItemsTellTheirTypeAndWhetherTheyHoldAnAddress)
{
  const struct {
    const char* expression;
    int type;
    bool addressLike;
  } cases[] = {{"g_cptr", BASE_TYPE_POINTER, true},  {"g_pint", BASE_TYPE_POINTER, true},
               {"g_tick", BASE_TYPE_ULONG, false},   {"g_float", BASE_TYPE_FLOAT, false},
               {"g_double", BASE_TYPE_DOUBLE, false}, {"g_int", BASE_TYPE_INT, false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(setup.AddItem(c.expression)) << c.expression;
    const int row = setup.GetItemCount() - 1;
    EXPECT_EQ(setup.GetItemType(row), c.type) << c.expression;
    EXPECT_EQ(setup.IsItemAddressLike(row), c.addressLike) << c.expression;
  }
}

TEST_F(DataGraphModels, SamplesListRecordsWithTimesAndValues)
{
  QAbstractItemModelTester tester(&samples, kFatal);
  ASSERT_EQ(Add({"g_tick", "g_int"}), 2);
  const U32 tick = Address(s_elf, "g_tick");
  const U32 value = Address(s_elf, "g_int");
  Record(10000, {{tick, Bytes<U32>(7)}, {value, Bytes<I32>(-7)}});
  Record(11500, {{tick, Bytes<U32>(8)}, {value, Bytes<I32>(1234567)}});
  Record(12000, {{tick, Bytes<U32>(9)}, {value, Bytes<I32>(0)}});
  samples.ResetData();

  ASSERT_EQ(samples.rowCount(), 3);
  ASSERT_EQ(samples.columnCount(), 4);
  EXPECT_EQ(samples.headerData(0, Qt::Horizontal).toString(), "Index");
  EXPECT_EQ(samples.headerData(1, Qt::Horizontal).toString(), "Time" + QString(20, ' '));
  EXPECT_EQ(samples.headerData(3, Qt::Horizontal).toString(), " g_int");
  EXPECT_FALSE(samples.headerData(-1, Qt::Horizontal).isValid());
  const struct {
    int row;
    int column;
    const char* exported;
  } cells[] = {{0, 0, "0"}, {0, 1, "0.000000"}, {1, 1, "0.001500"}, {2, 1, "0.002000"},
               {0, 2, "7"}, {0, 3, "-7"},       {1, 3, "1234567"},  {2, 3, "0"}};
  for (const auto& cell : cells) {
    EXPECT_EQ(Sample(cell.row, cell.column, ITEM_ROLE_EXPORT_TEXT).toString(), cell.exported)
        << cell.row << "," << cell.column;
  }
  EXPECT_EQ(Sample(1, 3, ITEM_ROLE_VALUE).toDouble(), 1234567.0);
  EXPECT_EQ(Sample(0, 3).toString(), "-7");
  EXPECT_FALSE(Sample(0, 0, Qt::FontRole).isValid());
  // The time look-up, in µs after the first record.
  const struct {
    U64 time;
    U64 row;
  } lookups[] = {{0, 0}, {1499, 0}, {1500, 1}, {1600, 1}, {2000, 2}, {99999, 2}};
  for (const auto& lookup : lookups) {
    const QModelIndex query = samples.index(int(lookup.time), ITEM_ROLE_TIME_LOOKUP);
    EXPECT_EQ(samples.data(query, ITEM_ROLE_TIME_LOOKUP).toULongLong(), lookup.row) << lookup.time;
  }
  // Uniform spacing: by index and period.
  setup.SetUniformSpacing(true);
  const U64 period = CDataGraphSetupDataModel::GetSamplePeriodUs();
  EXPECT_EQ(setup.GetSampleTime(2), 2 * period);
  EXPECT_EQ(setup.FindSampleIndex(2 * period), 2u);
}

// Every value of an item that is read straight from the records equals the
// full evaluation's, over records of random bytes; items whose place can
// move are evaluated.
TEST_F(DataGraphModels, DirectReadsGiveTheEvaluationsValues)
{
  const struct {
    const char* expression;
    bool direct;
  } items[] = {{"g_tick", true},          {"g_int", true},          {"g_schar", true},
               {"g_bool", true},          {"g_short", true},        {"g_float", true},
               {"g_double", true},        {"g_llong", true},        {"g_ullong", true},
               {"g_color", true},         {"g_pint", true},         {"g_point.x", true},
               {"g_array[3]", true},      {"g_matrix[1][2]", true}, {"g_flags.level", true},
               {"g_flags.wide", true},    {"*&g_int", false},       {"g_array[g_tick]", false},
               {"g_matrix[g_wave_phase][1]", false}};
  QStringList texts;
  for (const auto& item : items)
    texts << item.expression;
  ASSERT_EQ(Add(texts), int(texts.size()));
  for (int row = 0; row < setup.GetItemCount(); ++row) {
    EXPECT_EQ(setup.IsItemDirect(row), items[row].direct) << items[row].expression;
  }
  std::mt19937 random(79);
  const QAddrRanges ranges = buffer.GetLayout().ranges;
  for (U32 stamp = 1; stamp <= 8; ++stamp) {
    std::map<U32, QByteArray> values;
    for (const CAddrRange& range : ranges) {
      QByteArray bytes(int(range.size), '\0');
      for (char& byte : bytes)
        byte = char(random());
      values[range.start] = bytes;
    }
    Record(stamp, values);
  }
  for (U64 index = 0; index < buffer.GetCount(); ++index) {
    for (int row = 0; row < setup.GetItemCount(); ++row) {
      setup.SetDirectReads(true);
      const double direct = setup.GetValue(row, index);
      setup.SetDirectReads(false);
      const double evaluated = setup.GetValue(row, index);
      EXPECT_TRUE(std::memcmp(&direct, &evaluated, sizeof direct) == 0)
          << items[row].expression << " record " << index << ": " << direct << " " << evaluated;
    }
  }
  // The ring's bytes are no image of the expression after its evaluation;
  // an index the ring does not hold has no value.
  EXPECT_EQ(setup.GetItem(0)->m_AccessContext.value, 0u);
  EXPECT_EQ(buffer.GetValue(*setup.GetItem(0), buffer.GetCount()), 0.0);
  setup.SetDirectReads(true);
  EXPECT_EQ(setup.GetValue(0, buffer.GetCount()), 0.0);
}

}  // namespace tarsus::test::dgmodels
