// The register model's item tool tips: for core and memory-mapped registers,
// bit fields and peripherals loaded from small description files, the title,
// description and name/value rows the shared tool tip holds after the view
// asks for the tool-tip role; other items leave the tool tip alone.
#include "tests/ui/data/RegisterTestFiles.h"
#include "tests/support/QStringPrinters.h"
#include "tests/support/TestPrefs.h"
#include "core/BaseTypes.h"
#include "core/NumberText.h"
#include "ui/data/RegistersDataModel.h"
#include "ui/framework/ToolTip.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

// Named: the test program compiles its files as one unit.
namespace register_tooltip_test {
namespace {

// The fixture writes this CPU set and the device file below to a temporary directory, loads both
// into a register model, and gives the items values through the register and memory setters. Each
// test then asks the model for the tool-tip role of an item and reads the result from the one
// shared CToolTip. As that object outlives a request, the tests fill it with stale text first:
// replaced text proves an answer, untouched text proves none was given. The item names, register
// indices and bit offsets here are tied to the values in SetUp and to the expected rows in the
// cases.
const char kCpu[] = R"(<cpu><name>T</name><groups>
<group><name>Core</name><registers>
  <register><name>R0</name><description>General purpose</description><index>0</index></register>
  <register><name>R1</name><index>1</index></register>
  <register><name>R2</name><index>2</index></register>
  <register><name>S0</name><index>3</index><type>float</type></register>
  <register><name>D0</name><index>4</index></register>
  <register><name>NONE</name><index>5</index><fields>
    <field><name>LOST</name><bitOffset>0</bitOffset><bitWidth>4</bitWidth></field>
  </fields></register>
  <register><name>CFG</name><displayName>Config</displayName><description>Configuration</description><index>6</index>
  <fields>
    <field><name>SPEED</name><description>Clock speed</description>
      <bitOffset>4</bitOffset><bitWidth>4</bitWidth></field>
    <field><name>ON</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>DIR</name><bitOffset>8</bitOffset><bitWidth>2</bitWidth><enumeratedValues>
      <enumeratedValue><name>IN</name><value>0</value><description>Input</description></enumeratedValue>
      <enumeratedValue><name>OUT</name><value>2</value><description>Output</description></enumeratedValue>
    </enumeratedValues></field>
    <field><name>ACK</name><bitOffset>10</bitOffset><bitWidth>2</bitWidth><readAction>clear</readAction></field>
    <field><name>CHAR</name><bitOffset>16</bitOffset><bitWidth>8</bitWidth></field>
    <field><name>FULL</name><bitOffset>24</bitOffset><bitWidth>8</bitWidth></field>
  </fields></register>
</registers></group>
</groups></cpu>)";

// Two peripherals of one group, so that they sit in a peripheral folder.
const char kDevice[] = R"(<device><name>D</name><size>32</size><peripherals>
<peripheral><name>GPIOA</name><description>Port A</description><groupName>GPIO</groupName>
  <baseAddress>0x40020000</baseAddress><registers>
  <register><name>IDR</name><description>Input data</description><addressOffset>0x10</addressOffset></register>
  <register><name>ODR</name><description>Output data</description><addressOffset>0x14</addressOffset></register>
  <register><name>ISR</name><description>Interrupt status</description><addressOffset>0x18</addressOffset>
    <readAction>modify</readAction></register>
</registers></peripheral>
<peripheral><name>GPIOB</name><groupName>GPIO</groupName><baseAddress>0x40020400</baseAddress></peripheral>
</peripherals></device>)";

// SPEED 5, ON 1, DIR 2, CHAR 0x41, FULL 0xFF.
constexpr U64 kCfgValue = 0xFF410251;

class RegisterToolTips : public testing::Test {
protected:
  // The digit blocks are switched off before anything else, as the expected rows in the cases are
  // ungrouped text such as 0x40020010.
  void SetUp() override
  {
    m_Prefs.Set(PREF_SHOW_HEX_BLOCKS, 0);
    m_Model.LoadFiles({tarsus::test::WriteDescriptionFile(m_Dir, "cpu.xml", kCpu), tarsus::test::WriteDescriptionFile(m_Dir, "dev.svd", kDevice)});
    // The description files have no double type: D0 is made one here.
    if (CRegisterItem* d0 = m_Model.FindItem(RIT_REGISTER, "D0")) {
      d0->ValueType = BASE_TYPE_DOUBLE;
    }
    // Register index to raw value. Index 5 (NONE) is left out on purpose, so that it and its field
    // LOST stand for items without a value. The floating-point registers get bit patterns:
    // 0x3F800000 is 1.0 as a float, 0x4004000000000000 is 2.5 as a double.
    const std::pair<int, U64> values[] = {{0, 0x41}, {1, 0},    {2, 255}, {3, 0x3F800000}, {4, 0x4004000000000000},
                                          {6, kCfgValue}};
    for (const auto& v : values) {
      m_Model.SetRegValue(v.first, v.second, false);
    }
    // IDR's four bytes, lowest first, giving 0x00000041. The zeros in the second array mark bytes
    // that were read, as the case for IDR expects a value. ODR, four bytes further on, gets no
    // data and so shows its address only.
    const U8 idr[4] = {0x41, 0, 0, 0};
    const U8 valid[4] = {0, 0, 0, 0};
    m_Model.SetMemData(0x40020010, 4, idr, valid);
  }

  // Fields are not looked up by name: they are the children of CFG and NONE.
  const CRegisterItem* Item(U32 type, const char* name) const
  {
    // Null when no item has the name. For fields, CFG's children are searched before NONE's and
    // the first match wins, so field names must stay unique across the two registers.
    if (type != RIT_FIELD) {
      return m_Model.FindItem(type, name);
    }
    QList<CRegisterItem*> fields;
    for (const char* reg : {"CFG", "NONE"}) {
      if (const CRegisterItem* item = m_Model.FindItem(RIT_REGISTER, reg)) {
        fields << item->Children;
      }
    }
    for (const CRegisterItem* field : fields) {
      if (field->Name == QLatin1String(name)) {
        return field;
      }
    }
    return nullptr;
  }
  QModelIndex Index(U32 type, const char* name, int column = 0) const
  {
    // Callers check the index with isValid() where a wrong name would otherwise let a test pass or
    // fail for the wrong reason.
    return m_Model.IndexOf(Item(type, name), column);
  }

  // What the previous item's tool tip left behind.
  static void MakeStale()
  {
    // The title, the text and one name/value row are all set, so a tool tip that replaces only
    // some of them is caught.
    CToolTip* tip = CToolTip::Instance();
    tip->m_Title = QStringLiteral("stale");
    tip->SetText(QStringLiteral("stale text"));
    tip->SetNameValueLists({QStringLiteral("old")}, {QStringLiteral("row")});
  }

  // The rows as "name=value", joined by "; ".
  static QString Rows()
  {
    const CToolTip* tip = CToolTip::Instance();
    QStringList rows;
    for (int i = 0; i < tip->GetNames().size(); ++i) {
      // The value is taken with value(), which gives an empty string past the end, so a short
      // value list shows up as "name=" instead of stopping the program.
      rows << tip->GetNames().at(i) + QLatin1Char('=') + tip->GetValues().value(i);
    }
    return rows.join(QStringLiteral("; "));
  }

  // Members are destroyed in reverse order: the model goes before the directory holding its files,
  // and the preferences go last.
  TestPrefs m_Prefs;
  QTemporaryDir m_Dir;
  CRegistersDataModel m_Model;
};

TEST_F(RegisterToolTips, TitlesDescriptionsAndRowsOfEachKind)
{
  // Field rows follow from kCfgValue: SPEED is (0xFF410251 >> 4) & 0xF = 5, four bits wide, hence
  // one hex digit and 0101. DIR is bits 8 and 9 = 2, which shows the description of the enumerated
  // value, not its name OUT. ACK has bits in the same value, yet its read action replaces the
  // value rows.
  const struct {
    const char* what;
    U32 type;
    const char* name;
    int column;
    const char* title;  // the answer and the tool tip's title
    const char* description;
    const char* rows;
  } cases[] = {
    {"register with a character", RIT_REGISTER, "R0", 0, "R0", "General purpose",
     "hex=0x00000041; dec=65; ascii=A"},
    {"any column", RIT_REGISTER, "R0", 3, "R0", "General purpose", "hex=0x00000041; dec=65; ascii=A"},
    {"no character for 0", RIT_REGISTER, "R1", 0, "R1", "", "hex=0x00000000; dec=0"},
    {"no character for 255", RIT_REGISTER, "R2", 0, "R2", "", "hex=0x000000FF; dec=255"},
    {"float", RIT_REGISTER, "S0", 0, "S0", "", "value=1"},
    {"double", RIT_REGISTER, "D0", 0, "D0", "", "value=2.5"},
    {"no value: no rows, the previous ones gone", RIT_REGISTER, "NONE", 0, "NONE", "", ""},
    {"display name as title", RIT_REGISTER, "CFG", 0, "Config", "Configuration", "hex=0xFF410251; dec=4282450513"},
    {"field of 5", RIT_FIELD, "SPEED", 0, "SPEED", "Clock speed", "hex=0x5; dec=5; bin=0101"},
    {"one-bit field", RIT_FIELD, "ON", 0, "ON", "", "value=1"},
    {"enumerated value", RIT_FIELD, "DIR", 0, "DIR", "", "value=2 (Output)"},
    {"field with a read action", RIT_FIELD, "ACK", 0, "ACK", "", "read side effect=clear"},
    {"byte field: all its digits, a character", RIT_FIELD, "CHAR", 0, "CHAR", "",
     "hex=0x41; dec=65; bin=0100 0001; ascii=A"},
    {"all ones: no character", RIT_FIELD, "FULL", 0, "FULL", "", "hex=0xFF; dec=255; bin=1111 1111"},
    {"field without a value", RIT_FIELD, "LOST", 0, "LOST", "", ""},
    {"memory-mapped register", RIT_REGISTER, "IDR", 0, "IDR", "Input data",
     "hex=0x00000041; dec=65; ascii=A; Address=0x40020010"},
    {"memory-mapped without a value", RIT_REGISTER, "ODR", 0, "ODR", "Output data", "Address=0x40020014"},
    {"read action: no value read", RIT_REGISTER, "ISR", 0, "ISR", "Interrupt status",
     "read side effect=modify; Address=0x40020018"},
    {"peripheral in a folder", RIT_PERIPHERAL, "GPIOA", 0, "GPIOA", "Port A", "Address=0x40020000"},
    {"peripheral without registers", RIT_PERIPHERAL, "GPIOB", 0, "GPIOB", "", "Address=0x40020400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QModelIndex index = Index(c.type, c.name, c.column);
    ASSERT_TRUE(index.isValid()) << c.name;
    // Done anew for each case, so that neither the previous case's rows nor an unanswered request
    // can pass for a result.
    MakeStale();
    EXPECT_EQ(m_Model.data(index, Qt::ToolTipRole).toString(), QString(c.title));
    const CToolTip* tip = CToolTip::Instance();
    EXPECT_EQ(tip->m_Title, QString(c.title));
    EXPECT_EQ(tip->GetDescription(), QString(c.description));
    EXPECT_EQ(Rows(), QString(c.rows));
    // Rows() goes by the names alone, so a surplus value would be missed without this check.
    EXPECT_EQ(tip->GetNames().size(), tip->GetValues().size());
  }
}

TEST_F(RegisterToolTips, OtherItemsLeaveTheToolTipAlone)
{
  const QModelIndex others[] = {Index(RIT_GROUP, "Core"), Index(RIT_CPU, "CPU"),
                                Index(RIT_PERIPHERAL_GROUP, "GPIO"), QModelIndex()};
  for (const QModelIndex& index : others) {
    SCOPED_TRACE(index.isValid() ? index.data().toString().toStdString() : "invalid index");
    MakeStale();
    EXPECT_EQ(m_Model.data(index, Qt::ToolTipRole).toString(), QString());
    EXPECT_EQ(m_Model.GetItemToolTip(index), QString());
    EXPECT_EQ(CToolTip::Instance()->m_Title, QStringLiteral("stale"));
    EXPECT_EQ(CToolTip::Instance()->GetDescription(), QStringLiteral("stale text"));
    EXPECT_EQ(Rows(), QStringLiteral("old=row"));
  }
  // An invalid index passes the loop above just as a group does, so these checks prove that the
  // three lookups found real items.
  EXPECT_TRUE(Index(RIT_GROUP, "Core").isValid());
  EXPECT_TRUE(Index(RIT_CPU, "CPU").isValid());
  EXPECT_TRUE(Index(RIT_PERIPHERAL_GROUP, "GPIO").isValid());
}

TEST_F(RegisterToolTips, TitleOfAnItem)
{
  // CFG has a display name, which goes before its name; DIR has none and falls back to its own. A
  // null item gives an empty title.
  EXPECT_EQ(CRegistersDataModel::GetItemTitle(Item(RIT_REGISTER, "CFG")), QStringLiteral("Config"));
  EXPECT_EQ(CRegistersDataModel::GetItemTitle(Item(RIT_FIELD, "DIR")), QStringLiteral("DIR"));
  EXPECT_EQ(CRegistersDataModel::GetItemTitle(nullptr), QString());
}

// With the digit blocks preference on, addresses and values are grouped as
// the program's formatter groups them.
TEST_F(RegisterToolTips, DigitBlocksFollowThePreference)
{
  // SetUp loaded the files and values with the preference off, so the grouping has to come from
  // the moment the tool tip is built.
  m_Prefs.Set(PREF_SHOW_HEX_BLOCKS, 1);
  m_Model.data(Index(RIT_REGISTER, "IDR"), Qt::ToolTipRole);
  const CToolTip* tip = CToolTip::Instance();
  // An assertion that ends the test, as the at(3) below needs all four rows.
  ASSERT_EQ(tip->GetNames(), QStringList({"hex", "dec", "ascii", "Address"}));
  EXPECT_EQ(tip->GetValues().at(0), FormatHex(0x41, 8, true, true));
  EXPECT_EQ(tip->GetValues().at(3), FormatHex(0x40020010, 8, true, true));
  // Without this, the comparison above would also hold if the formatter ignored the grouping flag.
  EXPECT_NE(tip->GetValues().at(3), QStringLiteral("0x40020010"));
  m_Model.data(Index(RIT_REGISTER, "CFG"), Qt::ToolTipRole);
  EXPECT_EQ(tip->GetValues().value(1), FormatDecimalU64(kCfgValue, true));
}

}  // namespace
}  // namespace register_tooltip_test
