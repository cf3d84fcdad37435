// The power samples table over the power trace store, under the model tester:
// its columns as the average window turns on and off, currents in mA for
// both power units, the average column against a mean taken here from the
// raw values, times on screen and in seconds, the time look-up by stamps and
// by rate, the CSV the table widget writes from the export texts, a store of
// one zero sample, and rows that follow the store as it grows and fills.
#include "ui/graphs/PowerTraceDataModel.h"

#include "core/NumberText.h"
#include "core/PowerTrace.h"
#include "core/ui/Fonts.h"
#include "device/Device.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TableWidget.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QSize>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarsus::test::powermodel {

constexpr U32 kMicroamperes = 1000000;
constexpr U32 kMilliamperes = 1000;
constexpr U32 kFirstStamp = 0xFFFFFF00;  // the probe's counter wraps soon after
const QAbstractItemModelTester::FailureReportingMode kFatal = QAbstractItemModelTester::FailureReportingMode::Fatal;

// A probe sample: raw time stamp low, value high.
U64 Sample(U32 stamp, U32 value)
{
  return (U64(value) << 32) | stamp;
}

QString Cell(const QAbstractItemModel& model, int row, int column, int role = Qt::DisplayRole)
{
  return model.index(row, column).data(role).toString();
}

QStringList ReadLines(const QString& path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return {QStringLiteral("<cannot read %1>").arg(path)};
  QStringList lines = QString::fromLatin1(file.readAll()).split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

class PowerModelTest : public testing::Test {
protected:
  void SetUp() override
  {
    PowerTrace_Init(&m_Trace, 100000);
    CPowerTraceDataModel::SetAverageCount(0);
    SetUnit(kMicroamperes);
    m_Model = std::make_unique<CPowerTraceDataModel>(&m_Trace);
    m_Tester = std::make_unique<QAbstractItemModelTester>(m_Model.get(), kFatal);
  }

  void TearDown() override
  {
    m_Tester.reset();
    m_Model.reset();
    CPowerTraceDataModel::SetAverageCount(0);
  }

  static void SetUnit(U32 unit) { CDevice::Instance()->PowerUnit.store(unit); }

  // Samples at the given times after kFirstStamp with the given values.
  void Feed(const std::vector<std::pair<U32, U32>>& timesAndValues)
  {
    std::vector<U64> raw;
    for (const auto& tv : timesAndValues)
      raw.push_back(Sample(kFirstStamp + tv.first, tv.second));
    ASSERT_EQ(PowerTrace_AddSamples(&m_Trace, raw.size(), raw.data()), raw.size());
  }

  // n samples 100 us apart from time `first` on, values from a fixed generator
  // spread over 0 ... 20 mA in uA; the values are returned.
  std::vector<U32> FeedGenerated(int n, U32 first = 0, U32 seed = 12345)
  {
    std::vector<U64> raw;
    std::vector<U32> values;
    for (int i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      values.push_back((seed >> 8) % 20001u);
      raw.push_back(Sample(kFirstStamp + first + U32(i) * 100, values.back()));
    }
    EXPECT_EQ(PowerTrace_AddSamples(&m_Trace, raw.size(), raw.data()), raw.size());
    return values;
  }

  // The table widget's CSV of the model, line by line.
  QStringList ExportLines()
  {
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    CTableWidget table;
    table.SetModel(m_Model.get());
    const QString path = dir.filePath(QStringLiteral("power.csv"));
    EXPECT_TRUE(table.ExportCsv(path));
    return ReadLines(path);
  }

  // Before the model, which reads it until it goes.
  POWER_TRACE m_Trace;
  std::unique_ptr<CPowerTraceDataModel> m_Model;
  std::unique_ptr<QAbstractItemModelTester> m_Tester;
};

// ---- Columns and headers ----

struct ColumnCase {
  int averageWindow;
  QStringList display;
  QStringList exported;
};

TEST_F(PowerModelTest, ColumnsFollowTheAverageWindow)
{
  FeedGenerated(50);
  const QStringList three = {"Index", "Time", "Channel 0"};
  const QStringList threeExported = {"Index", "Time", "Channel 0 [mA]"};
  const QStringList four = three + QStringList{"Channel 0 Average"};
  const QStringList fourExported = threeExported + QStringList{"Channel 0 Average [mA]"};
  const std::vector<ColumnCase> cases = {
      {0, three, threeExported}, {1, four, fourExported},    {10, four, fourExported},
      {-5, three, threeExported}, {1000, four, fourExported}, {0, three, threeExported},
  };
  const int digit = GetTextWidth(FONT_ITEM_NAME, QStringLiteral("0"));
  const int widths[] = {12, 17, 18, 18};
  // The window is one value for every model: a second one, shown in a table
  // widget, learns of each change by its reset.
  CPowerTraceDataModel other(&m_Trace);
  QAbstractItemModelTester otherTester(&other, kFatal);
  CTableWidget table;
  table.SetModel(&other);
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.averageWindow);
    CPowerTraceDataModel::SetAverageCount(c.averageWindow);
    EXPECT_EQ(CPowerTraceDataModel::GetAverageCount(), std::max(0, c.averageWindow));
    ASSERT_EQ(m_Model->columnCount(), c.display.size());
    EXPECT_EQ(table.GetTable()->columnCount(), c.display.size());
    EXPECT_EQ(m_Model->rowCount(), 50);
    for (int section = 0; section < c.display.size(); ++section) {
      EXPECT_EQ(m_Model->headerData(section, Qt::Horizontal).toString(), c.display[section]);
      EXPECT_EQ(m_Model->headerData(section, Qt::Horizontal, ITEM_ROLE_EXPORT_TEXT).toString(), c.exported[section]);
      EXPECT_EQ(m_Model->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
                int(Qt::AlignLeft | Qt::AlignVCenter));
      EXPECT_EQ(m_Model->headerData(section, Qt::Horizontal, Qt::SizeHintRole).toSize(),
                QSize(digit * widths[section], 0));
      EXPECT_FALSE(m_Model->headerData(section, Qt::Vertical).isValid());
      EXPECT_FALSE(m_Model->headerData(section, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }
    EXPECT_FALSE(m_Model->headerData(c.display.size(), Qt::Horizontal).isValid());
    EXPECT_FALSE(m_Model->index(0, c.display.size()).isValid());
  }
}

TEST_F(PowerModelTest, CellsAreEnabledOnlyAndAnswerNoOtherRoles)
{
  FeedGenerated(3);
  CPowerTraceDataModel::SetAverageCount(10);
  for (int column = 0; column < 4; ++column) {
    const QModelIndex cell = m_Model->index(1, column);
    EXPECT_EQ(m_Model->flags(cell), Qt::ItemFlags(Qt::ItemIsEnabled));
    for (int role : {int(Qt::DecorationRole), int(Qt::EditRole), int(Qt::ToolTipRole), int(ITEM_ROLE_VALUE)}) {
      EXPECT_FALSE(cell.data(role).isValid()) << column << " " << role;
    }
    EXPECT_FALSE(cell.parent().isValid());
  }
  EXPECT_EQ(m_Model->rowCount(m_Model->index(0, 0)), 0);
  EXPECT_EQ(m_Model->columnCount(m_Model->index(0, 0)), 0);
}

// ---- Values ----

struct CurrentCase {
  U32 unit;
  U32 raw;
  const char* display;
  const char* exported;
};

TEST_F(PowerModelTest, CurrentsShowInMilliamperesForBothUnits)
{
  const std::vector<CurrentCase> cases = {
      {kMicroamperes, 12346, "12.346 mA ", "12.346"},
      {kMicroamperes, 1200, "1.200 mA ", "1.200"},
      {kMicroamperes, 7, "0.007 mA ", "0.007"},
      {kMicroamperes, 0, "0.000 mA ", "0.000"},
      {kMicroamperes, 0xFFFFFFFF, "4294967.295 mA ", "4294967.295"},
      {kMilliamperes, 12, "12.000 mA ", "12.000"},
      {kMilliamperes, 0, "0.000 mA ", "0.000"},
      {kMilliamperes, 0xFFFFFFFF, "4294967295.000 mA ", "4294967295.000"},
  };
  std::vector<std::pair<U32, U32>> samples;
  for (size_t i = 0; i < cases.size(); ++i)
    samples.emplace_back(U32(i) * 100, cases[i].raw);
  Feed(samples);
  CPowerTraceDataModel::SetAverageCount(1);
  for (size_t i = 0; i < cases.size(); ++i) {
    const CurrentCase& c = cases[i];
    SCOPED_TRACE(testing::Message() << "unit " << c.unit << " raw " << c.raw);
    SetUnit(c.unit);
    const int row = int(i);
    EXPECT_EQ(Cell(*m_Model, row, PTC_CURRENT), c.display);
    EXPECT_EQ(Cell(*m_Model, row, PTC_CURRENT, ITEM_ROLE_EXPORT_TEXT), c.exported);
    // A window of one sample is the sample itself.
    EXPECT_EQ(Cell(*m_Model, row, PTC_AVERAGE), c.display);
    EXPECT_EQ(Cell(*m_Model, row, PTC_AVERAGE, ITEM_ROLE_EXPORT_TEXT), c.exported);
    EXPECT_EQ(m_Model->GetCurrentText(row, 0, true), c.display);
    EXPECT_EQ(m_Model->GetCurrentText(row, 0, false), c.exported);
  }
}

TEST_F(PowerModelTest, AveragesOfTheFirstRowsTakeAllSamplesSoFar)
{
  Feed({{0, 1000}, {100, 2000}, {200, 4000}, {300, 8000}, {400, 0}});
  CPowerTraceDataModel::SetAverageCount(3);
  const QStringList expected = {"1.000", "1.500", "2.333", "4.667", "4.000"};
  for (int row = 0; row < expected.size(); ++row) {
    EXPECT_EQ(Cell(*m_Model, row, PTC_AVERAGE, ITEM_ROLE_EXPORT_TEXT), expected[row]) << row;
    EXPECT_EQ(Cell(*m_Model, row, PTC_AVERAGE), expected[row] + " mA ") << row;
  }
  SetUnit(kMilliamperes);
  EXPECT_EQ(Cell(*m_Model, 2, PTC_AVERAGE, ITEM_ROLE_EXPORT_TEXT), "2333.333");
}

TEST_F(PowerModelTest, AverageColumnIsTheMeanOfTheRawValues)
{
  const int n = 3000;
  const std::vector<U32> values = FeedGenerated(n);
  ASSERT_EQ(m_Model->rowCount(), n);
  for (U32 unit : {kMicroamperes, kMilliamperes}) {
    SetUnit(unit);
    const double scale = unit == kMicroamperes ? 1000.0 : 1.0;
    for (int window : {1, 10, 100, 1000}) {
      CPowerTraceDataModel::SetAverageCount(window);
      // Every row near the window's edge, then a stride through the rest.
      for (int row = 0; row < n; row += (row < window + 3 || row > n - 4) ? 1 : 37) {
        U64 sum = 0;
        const int first = std::max(0, row - window + 1);
        for (int k = first; k <= row; ++k)
          sum += values[k];
        const double mean = double(sum) / double(row - first + 1) / scale;
        const QString text = Cell(*m_Model, row, PTC_AVERAGE, ITEM_ROLE_EXPORT_TEXT);
        bool number = false;
        const double shown = text.toDouble(&number);
        ASSERT_TRUE(number) << text.toStdString();
        ASSERT_EQ(text.section('.', 1).size(), 3) << text.toStdString();
        ASSERT_NEAR(shown, mean, 0.0005 + 1e-9) << "unit " << unit << " window " << window << " row " << row;
        ASSERT_EQ(Cell(*m_Model, row, PTC_AVERAGE), text + " mA ");
      }
    }
  }
}

// ---- Index and time ----

struct TimeCase {
  U32 timeUs;
  const char* display;
  const char* exported;
};

TEST_F(PowerModelTest, TimesShowWithUnitAndExportInSeconds)
{
  const std::vector<TimeCase> cases = {
      {0, "0.000 000 s", "0.000000"},
      {100, "0.000 100 s", "0.000100"},
      {1234567, "1.234 567 s", "1.234567"},
      {61000250, "01:01.000 250 s", "61.000250"},
      {3723000001u, "1:02:03.000 001 s", "3723.000001"},
      {0xFFFFFFFF, "1:11:34.967 295 s", "4294.967295"},
  };
  std::vector<std::pair<U32, U32>> samples;
  for (const TimeCase& c : cases)
    samples.emplace_back(c.timeUs, 500);
  Feed(samples);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].timeUs);
    EXPECT_EQ(Cell(*m_Model, int(i), PTC_TIME), cases[i].display);
    EXPECT_EQ(Cell(*m_Model, int(i), PTC_TIME, ITEM_ROLE_EXPORT_TEXT), cases[i].exported);
  }
}

TEST_F(PowerModelTest, UniformSpacingTimesRowsByTheRate)
{
  // Stamps far from even: the rate decides.
  Feed({{0, 1}, {30, 2}, {31, 3}, {400, 4}, {401, 5}, {999, 6}, {5000, 7}});
  m_Trace.uniform = true;
  m_Trace.rateHz = 10000;
  EXPECT_EQ(Cell(*m_Model, 5, PTC_TIME, ITEM_ROLE_EXPORT_TEXT), "0.000500");
  EXPECT_EQ(Cell(*m_Model, 5, PTC_TIME), "0.000 500 s");
  m_Trace.rateHz = 3;
  EXPECT_EQ(Cell(*m_Model, 2, PTC_TIME, ITEM_ROLE_EXPORT_TEXT), "0.666666");
  // No rate: the stamps again.
  m_Trace.rateHz = 0;
  EXPECT_EQ(Cell(*m_Model, 5, PTC_TIME, ITEM_ROLE_EXPORT_TEXT), "0.000999");
}

TEST_F(PowerModelTest, IndexColumnHasDigitBlocksOnScreenOnly)
{
  FeedGenerated(1500);
  const QChar separator = GetDecBlockSeparator();
  const std::vector<std::pair<int, QString>> cases = {
      {0, "0"}, {999, "999"}, {1000, QString("1") + separator + "000"}, {1499, QString("1") + separator + "499"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Cell(*m_Model, c.first, PTC_INDEX), c.second);
    EXPECT_EQ(Cell(*m_Model, c.first, PTC_INDEX, ITEM_ROLE_EXPORT_TEXT), QString::number(c.first));
  }
}

// ---- Time look-up ----

struct LookupCase {
  bool uniform;
  U32 timeUs;
  int row;  // -1: no answer
};

TEST_F(PowerModelTest, TimeLookupFindsTheSampleAtOrBeforeTheTime)
{
  Feed({{0, 1}, {100, 2}, {250, 3}, {1000, 4}});
  const std::vector<LookupCase> cases = {
      {false, 0, 0},     {false, 99, 0},       {false, 100, 1},   {false, 249, 1},
      {false, 250, 2},   {false, 999, 2},      {false, 1000, 3},  {false, 0x7FFFFFFF, 3},
      {true, 0, 0},      {true, 99, 0},        {true, 100, 1},    {true, 299, 2},
      {true, 300, 3},    {true, 1000000, 3},   {true, 0x7FFFFFFF, 3},
  };
  CTableWidget table;
  table.SetModel(m_Model.get());
  QSignalSpy selected(&table, &CTableWidget::RowSelected);
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.uniform ? "uniform " : "stamps ") << c.timeUs);
    m_Trace.uniform = c.uniform;
    m_Trace.rateHz = 10000;
    const QModelIndex lookup = m_Model->index(int(c.timeUs), ITEM_ROLE_TIME_LOOKUP);
    ASSERT_TRUE(lookup.isValid());
    EXPECT_EQ(lookup.data(ITEM_ROLE_TIME_LOOKUP).toULongLong(), qulonglong(c.row));
    EXPECT_EQ(m_Model->FindSampleRow(c.timeUs), c.row);
    // The table widget's Go To Time through the same look-up.
    selected.clear();
    table.GoToTime(I32(c.timeUs));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toULongLong(), qulonglong(c.row));
  }
  EXPECT_FALSE(m_Model->index(-1, ITEM_ROLE_TIME_LOOKUP).isValid());
  EXPECT_FALSE(m_Model->index(1, 1).data(ITEM_ROLE_TIME_LOOKUP).isValid());
}

// ---- CSV ----

TEST_F(PowerModelTest, CsvHoldsPlainNumbers)
{
  Feed({{0, 1200}, {100, 12346}, {200, 19200}});
  EXPECT_EQ(ExportLines(), QStringList({"Index,Time,Channel 0 [mA]", "0,0.000000,1.200", "1,0.000100,12.346",
                                        "2,0.000200,19.200"}));
  CPowerTraceDataModel::SetAverageCount(10);
  EXPECT_EQ(ExportLines(),
            QStringList({"Index,Time,Channel 0 [mA],Channel 0 Average [mA]", "0,0.000000,1.200,1.200",
                         "1,0.000100,12.346,6.773", "2,0.000200,19.200,10.915"}));
}

// ---- Store states ----

TEST_F(PowerModelTest, OneZeroSampleShowsNoRows)
{
  Feed({{0, 0}});
  EXPECT_EQ(m_Model->rowCount(), 0);
  EXPECT_FALSE(m_Model->index(0, 0).isValid());
  EXPECT_FALSE(m_Model->index(0, ITEM_ROLE_TIME_LOOKUP).data(ITEM_ROLE_TIME_LOOKUP).isValid());
  EXPECT_EQ(ExportLines(), QStringList({"Index,Time,Channel 0 [mA]"}));
  // A second sample makes the zero one a row again.
  Feed({{100, 5000}});
  EXPECT_EQ(m_Model->rowCount(), 2);
  EXPECT_EQ(ExportLines(), QStringList({"Index,Time,Channel 0 [mA]", "0,0.000000,0.000", "1,0.000100,5.000"}));
}

TEST_F(PowerModelTest, RowsFollowTheStoreAsItGrows)
{
  CTableWidget table;
  table.SetModel(m_Model.get());
  EXPECT_EQ(table.GetRowCount(), 0);
  FeedGenerated(1000);
  EXPECT_EQ(m_Model->rowCount(), 1000);
  EXPECT_EQ(table.GetRowCount(), 1000);
  FeedGenerated(2000, 100000);
  EXPECT_EQ(table.GetRowCount(), 3000);
  EXPECT_EQ(Cell(*m_Model, 2999, PTC_TIME, ITEM_ROLE_EXPORT_TEXT), "0.299900");
  // A reset (new average window) re-reads the grown store under the tester.
  CPowerTraceDataModel::SetAverageCount(100);
  EXPECT_EQ(m_Model->rowCount(), 3000);

  // The last time a U32 holds is taken; a later sample would wrap below it,
  // so the store counts as full and the rows stop there.
  Feed({{0xFFFFFFFF, 700}});
  std::vector<U64> late = {Sample(kFirstStamp + 5, 800)};
  EXPECT_EQ(PowerTrace_AddSamples(&m_Trace, late.size(), late.data()), 0u);
  EXPECT_EQ(table.GetRowCount(), 3001);
  EXPECT_EQ(Cell(*m_Model, 3000, PTC_TIME, ITEM_ROLE_EXPORT_TEXT), "4294.967295");

  // Emptied: a cell a view still holds answers nothing.
  const QModelIndex held = m_Model->index(5, PTC_TIME);
  ASSERT_TRUE(held.isValid());
  PowerTrace_Clear(&m_Trace);
  EXPECT_EQ(m_Model->rowCount(), 0);
  EXPECT_EQ(table.GetRowCount(), 0);
  EXPECT_FALSE(m_Model->data(held).isValid());
}

}  // namespace tarsus::test::powermodel
