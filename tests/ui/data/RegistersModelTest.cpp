// The register tree read from description files: the texts of the files
// (numbers, arrays, bit ranges, write properties), the tree a device file
// and a CPU register set give, adding and dropping files, and the
// warnings of files of the wrong kind.
#include "tests/ui/data/RegisterTestFiles.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/QStringPrinters.h"
#include "tests/support/QtMessages.h"
#include "core/CmdLineOptions.h"
#include "core/ErrorTable.h"
#include "ui/data/RegisterDescText.h"
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/EnumTable.h"
#include "core/NumberText.h"
#include "device/Device.h"
#include "ui/data/RegisterWindow.h"
#include "ui/data/RegistersDataModel.h"
#include "ui/framework/SortFilter.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QFile>
#include <QIcon>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>

#include <functional>
#include <memory>
#include <string>

namespace {

// Warnings go to standard output with the debug option: captured there.
class WarningCapture {
public:
  // The options are copied before the body changes them, so the destructor can put back whatever
  // the test run started with. Two objects of this class must not live at the same time, because
  // Google Test allows one capture of standard output at a time.
  WarningCapture() : m_Saved(g_CmdLineOptions)
  {
    // Without the debug option the warnings would not reach standard output and Take() would miss
    // them.
    g_CmdLineOptions.debug = true;
    testing::internal::CaptureStdout();
  }
  ~WarningCapture()
  {
    // An object that is dropped without Take() still has to end the capture, or standard output
    // would stay redirected for the tests that follow. After Take() there is no capture left to
    // end, hence the flag.
    if (!m_Taken)
      testing::internal::GetCapturedStdout();
    g_CmdLineOptions = m_Saved;
  }
  // Ends the capture and returns its text, so it may be called once per object. The debug option
  // stays on until the object is destroyed.
  QString Take()
  {
    m_Taken = true;
    return QString::fromStdString(testing::internal::GetCapturedStdout());
  }

private:
  // A copy of the whole option structure, not just of the debug flag, so restoring is a plain
  // assignment.
  CmdLineOptions m_Saved;
  // Set by Take() and read by the destructor, so that the capture is ended exactly once.
  bool m_Taken = false;
};

// Gives the three kinds of grouping items different words: "group" inside a CPU set, "sub" for
// registers sharing a group name, "folder" for peripherals sharing one. A tree that used the wrong
// kind would therefore differ in its text from the expected one.
const char* TypeName(U32 type)
{
  switch (type) {
  case RIT_CPU:
    return "cpu";
  case RIT_GROUP:
    return "group";
  case RIT_SUBGROUP:
    return "sub";
  case RIT_REGISTER:
    return "reg";
  case RIT_FIELD:
    return "field";
  case RIT_PERIPHERALS:
    return "peripherals";
  case RIT_PERIPHERAL_GROUP:
    return "folder";
  case RIT_PERIPHERAL:
    return "per";
  // An item of an unexpected type becomes visible as "?" in the dumped tree, so the comparison
  // fails with a readable line.
  default:
    return "?";
  }
}

// One compact line an item: type, name, address or index, bits; indented
// by depth.
void Dump(const CRegisterItem* item, int depth, QStringList* lines)
{
  // Two blanks a level; at depth 0 the string is empty and the line starts with the type.
  QString line = QString(2 * depth, ' ') + TypeName(item->Type) + " " + item->Name;
  bool valid = false;
  // Whether a register has an address is told by the flag and not by the value, since 0 is a
  // proper address.
  const U64 address = CRegistersDataModel::GetItemAddress(item, &valid);
  // A peripheral prints its address even when it is not valid, a register only when it is. The
  // number is padded to eight lower-case hex digits, so offset 0x1c at base 0x40000000 reads
  // @4000001c.
  if (item->Type == RIT_PERIPHERAL || (item->Type == RIT_REGISTER && valid))
    line += QStringLiteral(" @%1").arg(address, 8, 16, QLatin1Char('0'));
  // Registers without an address are core registers here. A textual id wins over the index:
  // CONTROL gives " id CONTROL", R0 gives " #0".
  if (item->Type == RIT_REGISTER && !valid) {
    const auto* reg = static_cast<const CRegister*>(item);
    line += reg->Id.isEmpty() ? QStringLiteral(" #%1").arg(reg->RegIdx) : " id " + reg->Id;
  }
  if (item->Type == RIT_FIELD) {
    const auto* field = static_cast<const CRegisterField*>(item);
    // Written as high bit, then low bit. PAR with lsb 9 and msb 10 has offset 9 and width 2, so 9
    // + 2 - 1 gives [10:9].
    line += QStringLiteral(" [%1:%2]").arg(field->BitOffset + field->BitWidth - 1).arg(field->BitOffset);
  }
  // The parent's line goes in before the recursion, so the list is in the order a fully expanded
  // tree shows from top to bottom.
  lines->append(line);
  for (const CRegisterItem* child : item->Children)
    Dump(child, depth + 1, lines);
}

// Flattens the model into lines that the tests compare with a literal list. The order of the
// children is kept, so a change in sorting fails these tests as much as a missing item does.
QStringList Tree(const CRegistersDataModel& model)
{
  QStringList lines;
  for (const CRegisterItem* item : model.GetTopLevelItems())
    Dump(item, 0, &lines);
  return lines;
}

// ---- Texts ----

TEST(RegisterDescText, Numbers)
{
  // The suffixes are decimal: 64k is 64000, not 65536. A leading zero means octal, so 010 is 8,
  // and # starts a binary number, so #1010 is 10. Digits followed by other letters are refused as
  // a whole, as is a binary pattern with x for "don't care".
  const struct {
    const char* text;
    bool given;
    U64 value;
  } cases[] = {
    {"0x40", true, 64},    {"#1010", true, 10}, {"64k", true, 64000}, {"1M", true, 1000000}, {"+4", true, 4},
    {"010", true, 8},      {"true", false, 0},  {"#xxx0", false, 0},  {"2G", true, 2000000000}, {"", false, 0},
    {"0X1F", true, 31},    {"12abc", false, 0},
  };
  for (const auto& c : cases) {
    // Starts at a value that no case expects. The refused texts expect 0, so this shows that the
    // function clears the result and does not leave the old one.
    U64 value = 99;
    EXPECT_EQ(ReadDescNumber(c.text, &value), c.given) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // Flags are stricter than numbers: the word "true" is refused, and so is the binary form #1
  // although the number reader knows the # prefix.
  U64 flag = 0;
  EXPECT_FALSE(ReadDescFlag("true", &flag));
  EXPECT_TRUE(ReadDescFlag("1", &flag));
  EXPECT_EQ(flag, 1u);
  EXPECT_FALSE(ReadDescFlag("#1", &flag));
}

TEST(RegisterDescText, IndexListsAndWhiteSpace)
{
  // The second argument is the largest number of elements wanted; with 100 the short ranges come
  // out whole.
  EXPECT_EQ(ParseDimIndex("1-4", 100), QStringList({"1", "2", "3", "4"}));
  EXPECT_EQ(ParseDimIndex("A,B", 100), QStringList({"A", "B"}));
  // Blanks around the bounds are ignored, but a bound that is not a number makes the result empty
  // instead of partly filled.
  EXPECT_EQ(ParseDimIndex(" 2 - 3", 100), QStringList({"2", "3"}));
  EXPECT_EQ(ParseDimIndex("x-3", 100), QStringList());
  // A range of billions gives only the elements asked for.
  EXPECT_EQ(ParseDimIndex("0-4000000000", 3), QStringList({"0", "1", "2"}));
  // CollapseBlanks shortens runs of blanks inside the text. SimplifyDescription also turns line
  // breaks and tabs into one blank and trims both ends, which descriptions wrapped over several
  // lines in the XML need.
  EXPECT_EQ(CollapseBlanks("a     b  c"), "a b c");
  EXPECT_EQ(SimplifyDescription("  Line one\n      line two\t end  "), "Line one line two end");
}

// ---- Device files ----

const char kDevice[] = R"(<?xml version="1.0"?>
<device>
  <name>TESTDEV</name>
  <size>32</size>
  <resetValue>0</resetValue>
  <peripherals>
    <peripheral derivedFrom="UART0">
      <name>UART1</name>
      <baseAddress>0x40001000</baseAddress>
    </peripheral>
    <peripheral>
      <name>UART0</name>
      <description>Serial
          port   zero</description>
      <groupName>UART</groupName>
      <baseAddress>0x40000000</baseAddress>
      <addressBlock><offset>0</offset><size>0x400</size><usage>registers</usage></addressBlock>
      <registers>
        <register>
          <name>CTRL</name>
          <addressOffset>0x0</addressOffset>
          <fields>
            <field><name>EN</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth></field>
            <field><name>MODE</name><bitRange>[7:4]</bitRange>
              <enumeratedValues>
                <enumeratedValue><name>OFF</name><value>0</value></enumeratedValue>
                <enumeratedValue><name>FAST</name><value>#0011</value></enumeratedValue>
                <enumeratedValue><name>BAD</name><value>#xxx0</value></enumeratedValue>
              </enumeratedValues>
            </field>
            <field><name>PAR</name><lsb>9</lsb><msb>10</msb></field>
          </fields>
        </register>
        <register>
          <name>CH%s</name>
          <dim>4</dim><dimIncrement>4</dimIncrement><dimIndex>1-4</dimIndex>
          <addressOffset>0x10</addressOffset>
        </register>
        <cluster>
          <addressOffset>0x100</addressOffset>
          <register><name>FIFO</name><addressOffset>0x4</addressOffset></register>
        </cluster>
        <register><name>DBG1</name><groupName>Debug</groupName><addressOffset>0x200</addressOffset></register>
        <register><name>DBG2</name><groupName>Debug</groupName><addressOffset>0x204</addressOffset></register>
      </registers>
    </peripheral>
    <peripheral>
      <name>TIMER0</name>
      <groupName>TIMER</groupName>
      <baseAddress>0x40010000</baseAddress>
      <registers><register><name>CNT</name><addressOffset>0</addressOffset></register></registers>
    </peripheral>
    <peripheral>
      <name>TIMER1</name>
      <groupName>TIMER</groupName>
      <baseAddress>0x40011000</baseAddress>
      <registers><register><name>CNT</name><addressOffset>0</addressOffset></register></registers>
    </peripheral>
    <peripheral>
      <name>ADC</name>
      <groupName>ANALOG</groupName>
      <baseAddress>0x40020000</baseAddress>
    </peripheral>
    <peripheral derivedFrom="NOSUCH"><name>GHOST</name></peripheral>
  </peripherals>
</device>
)";

// Covers derivation, folders, arrays, clusters and register groups in one tree. UART1 stands
// before its base UART0 in the file, so derivation must not depend on the order of the elements.
TEST(RegistersModel, DeviceFileTree)
{
  QTemporaryDir dir;
  const QString device = tarsus::test::WriteDescriptionFile(dir, "dev.svd", kDevice);
  CRegistersDataModel model;
  model.LoadFiles({device});
  // The lines below one UART, with %1 in place of the address digit in which the two differ:
  // "@4000%1010" becomes @40000010 for UART0 and @40001010 for UART1. FIFO sits in a cluster, so
  // its offset is 0x100 + 0x4 and its line ends in 104.
  const QStringList uartLines = {
    "    reg CTRL @4000%1000",  "      field EN [0:0]",      "      field MODE [7:4]",  "      field PAR [10:9]",
    "    reg CH1 @4000%1010",   "    reg CH2 @4000%1014",    "    reg CH3 @4000%1018",  "    reg CH4 @4000%101c",
    "    sub Debug",            "      reg DBG1 @4000%1200", "      reg DBG2 @4000%1204", "    reg FIFO @4000%1104",
  };
  // TIMER comes before UART although the file has them the other way round, and both folders come
  // before the peripheral that has none. The list ends with the line of UART0, so the loop below
  // adds its registers directly.
  QStringList expected = {"peripherals Peripherals", "  folder TIMER",       "    per TIMER0 @40010000",
                          "      reg CNT @40010000",  "    per TIMER1 @40011000", "      reg CNT @40011000",
                          "  folder UART",            "    per UART0 @40000000"};
  // A folder's peripherals one level deeper, as read: the base, then the
  // peripheral derived from it.
  for (const char* n : {"0", "1"}) {
    // The line of UART0 is already the last one of the list; just the second pass has to add a
    // peripheral line before the registers.
    if (QString(n) == "1")
      expected << "    per UART1 @40001000";
    // The text is replaced literally because QString::arg would take two digits after the percent
    // sign and read "%1000" as place marker 10. The two blanks in front account for the folder
    // level.
    for (const QString& line : uartLines)
      expected << "  " + QString(line).replace("%1", n);
  }
  // ADC is the single member of its group and gets no folder. GHOST derives from a peripheral that
  // does not exist and is missing from the expected tree.
  expected << "  per ADC @40020000";
  EXPECT_EQ(Tree(model), expected) << Tree(model).join('\n').toStdString();
  const CPeripheral* uart = model.FindPeripheral("UART0");
  ASSERT_NE(uart, nullptr);
  // The source text is broken over two lines with runs of blanks; the model holds it simplified.
  EXPECT_EQ(uart->Description, "Serial port zero");
  ASSERT_EQ(uart->AddressBlocks.size(), 1);
  EXPECT_EQ(uart->AddressBlocks[0]->Size, 0x400u);
  // By position: child 0 of the UART is CTRL, and child 1 of CTRL is MODE. The casts rely on this
  // order, which the tree comparison above has checked.
  const auto* mode = static_cast<const CRegisterField*>(uart->Children[0]->Children[1]);
  // BAD has the value #xxx0, which is not a number, so it is left out and does not end up as a
  // second entry for 0. FAST is #0011, that is 3.
  EXPECT_EQ(mode->EnumeratedValues.keys(), (QList<U64>{0, 3}));
  EXPECT_EQ(mode->EnumeratedValues.value(3).Name, "FAST");
  // Bits 7 to 4 in their place in the register, not shifted down to 0xF.
  EXPECT_EQ(mode->Mask, 0xF0u);
  // The kinds seen in these tests are 1 for a device file, 0 for a CPU register set and -1 for a
  // file that is not loaded.
  EXPECT_EQ(model.GetLoadedFileKind(device), 1);
}

// Arrays, bit forms and write properties, one register each.
TEST(RegistersModel, ArraysBitsAndWriteProperties)
{
  QTemporaryDir dir;
  // Each register provokes one rule: A has fewer index names than elements, Z a step of 0, Y a
  // step of 1025, BIG more elements than are shown, F competing bit forms and write properties, G
  // a field array without a step.
  const QString device = tarsus::test::WriteDescriptionFile(dir, "dev.svd", R"(<device><peripherals><peripheral>
<name>P</name><baseAddress>0</baseAddress><registers>
<register><name>A%s</name><dim>3</dim><dimIncrement>4</dimIncrement><dimIndex>A,B</dimIndex><addressOffset>0</addressOffset></register>
<register><name>Z%s</name><dim>2</dim><dimIncrement>0</dimIncrement><addressOffset>0x40</addressOffset></register>
<register><name>Y%s</name><dim>2</dim><dimIncrement>1025</dimIncrement><addressOffset>0x44</addressOffset></register>
<register><name>BIG%s</name><dim>200</dim><dimIncrement>4</dimIncrement><addressOffset>0x100</addressOffset></register>
<register><name>F</name><addressOffset>0x80</addressOffset>
  <writeConstraint><writeAsRead>true</writeAsRead><range><minimum>2</minimum><maximum>0x10</maximum></range></writeConstraint>
  <readAction>clear</readAction><modifiedWriteValues>oneToClear</modifiedWriteValues>
  <fields>
    <field><name>ALL</name><bitOffset>0</bitOffset><bitWidth>8</bitWidth><lsb>9</lsb><msb>12</msb><bitRange>[15:14]</bitRange></field>
    <field><name>S%s</name><dim>40</dim><dimIncrement>2</dimIncrement><bitOffset>16</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>ONE</name><bitOffset>1</bitOffset><bitWidth>1</bitWidth><writeConstraint><writeAsRead>1</writeAsRead></writeConstraint></field>
  </fields>
</register>
<register><name>G</name><addressOffset>0x84</addressOffset><fields><field><name>X</name><dim>3</dim><bitOffset>0</bitOffset><bitWidth>1</bitWidth></field></fields></register>
</registers></peripheral></peripherals></device>)");
  CRegistersDataModel model;
  model.LoadFiles({device});
  const CPeripheral* p = model.FindPeripheral("P");
  ASSERT_NE(p, nullptr);
  QStringList names;
  for (const CRegisterItem* item : p->Children)
    names << item->Name;
  // The index list names two of three elements, so the third falls back to its number and becomes
  // A2. Z and Y are not expanded because of their steps and keep the %s in their names.
  EXPECT_EQ(names.mid(0, 5), QStringList({"AA", "AB", "A2", "Z%s", "Y%s"}));
  // Three of A, one each of Z and Y, 100 of the 200 that BIG asks for, then F and G. A register
  // array is cut at 100 elements.
  EXPECT_EQ(names.count(), 3 + 1 + 1 + 100 + 2);
  // The third element lies at 0 + 2 * 4 = 8.
  EXPECT_EQ(static_cast<const CRegister*>(p->Children[2])->AddressOffset, 8u);
  const auto* f = static_cast<const CRegister*>(model.FindItem(RIT_REGISTER, "F"));
  ASSERT_NE(f, nullptr);
  // The register says "true", which is not accepted as a flag, so the value stays 0. The field ONE
  // below says "1" and gets 1.
  EXPECT_EQ(f->WriteConstraint.WriteAsRead, 0);
  EXPECT_EQ(f->WriteConstraint.Minimum, 2u);
  EXPECT_EQ(f->WriteConstraint.Maximum, 0x10u);
  // The numbers are the stored codes of the texts: "clear" is 2 as a read action and "oneToClear"
  // is 1 as a way of writing.
  EXPECT_EQ(f->ReadAction, 2u);
  EXPECT_EQ(f->ModifiedWriteValues, 1u);
  // ALL, then the array S cut from 40 to 32 elements, then ONE. The limit for field arrays is
  // lower than the 100 for registers.
  ASSERT_EQ(f->Children.size(), 1 + 32 + 1);
  const auto* all = static_cast<const CRegisterField*>(f->Children[0]);
  // ALL gives its bits in three forms that contradict each other. Offset 0 with width 8 wins over
  // lsb and msb (9 to 12) and over the range 15 to 14, so the mask is 0xFF.
  EXPECT_EQ(all->Mask, 0xFFu);
  // Elements spaced by 2 keep their width of 1: no reserved bit between.
  const auto* s1 = static_cast<const CRegisterField*>(f->Children[2]);
  EXPECT_EQ(s1->Name, "S1");
  // The array starts at bit 16 and has a step of 2, so element 1 is at 16 + 1 * 2 = 18.
  EXPECT_EQ(s1->BitOffset, 18);
  EXPECT_EQ(s1->BitWidth, 1);
  // The field has no read action of its own and takes "clear" from its register.
  EXPECT_EQ(s1->ReadAction, 2u);
  EXPECT_EQ(static_cast<const CRegisterField*>(f->Children.last())->WriteConstraint.WriteAsRead, 1);
  // A field with "dim" in a register without it: one register.
  const auto* g = static_cast<const CRegister*>(model.FindItem(RIT_REGISTER, "G"));
  ASSERT_NE(g, nullptr);
  // X asks for three elements but gives no increment, so it stays a single field.
  EXPECT_EQ(g->Children.size(), 1);
}

// ---- CPU register sets with device files ----

const char kCpu[] = R"(<cpu><name>M</name><groups>
<group><name>Core</name><registers>
  <register><name>R0</name><index>0</index></register>
  <register><name>SP</name><aliasName>R13</aliasName><index>13</index></register>
  <register><name>R13</name><index>13</index></register>
</registers></group>
<group><name>System</name><registers>
  <register><name>MSP</name><index>17</index><groupName>Stacks</groupName></register>
  <register><name>CONTROL</name><id>CONTROL</id></register>
</registers></group>
<group><name>Peripherals</name><peripherals>
  <peripheral><name>SysTick</name><baseAddress>0xE000E010</baseAddress><registers>
    <register><name>CSR</name><addressOffset>0</addressOffset></register></registers></peripheral>
  <peripheral><name>NVIC</name><baseAddress>0xE000E100</baseAddress></peripheral>
</peripherals></group>
</groups></cpu>)";

// Runs the same checks on a model loaded in one call and on one that got a third file later, so
// the incremental way must end in the same CPU part as the direct one.
TEST(RegistersModel, CpuSetsAndDeviceFilesTogether)
{
  QTemporaryDir dir;
  const QString cpu = tarsus::test::WriteDescriptionFile(dir, "cpu.xml", kCpu);
  const QString device = tarsus::test::WriteDescriptionFile(dir, "dev.svd", kDevice);
  const QString other = tarsus::test::WriteDescriptionFile(dir, "other.svd", R"(<device><peripherals><peripheral><name>EXTRA</name>
<baseAddress>0x50000000</baseAddress></peripheral></peripherals></device>)");
  // NVIC is listed before SysTick, the reverse of the file. MSP is alone in "Stacks" and still
  // gets a sub item, unlike a peripheral, whose group needs a second member for a folder.
  const QStringList cpuPart = {"cpu CPU",         "  group Core",          "    reg R0 #0",
                               "    reg SP #13",   "    reg R13 #13",        "  group System",
                               "    sub Stacks",   "      reg MSP #17",      "    reg CONTROL id CONTROL",
                               "  group Peripherals", "    per NVIC @e000e100", "    per SysTick @e000e010",
                               "      reg CSR @e000e010"};
  for (bool stepwise : {false, true}) {
    SCOPED_TRACE(stepwise ? "a third file added" : "at once");
    CRegistersDataModel model;
    // Created anew in each pass and before loading, because the "Adding" messages are counted per
    // pass further down.
    QtMessages messages;
    QString warned;
    {
      // Lives in its own block, so the debug option and standard output are back to normal before
      // the checks run and print their failures.
      WarningCapture warnings;
      model.LoadFiles({cpu, device});
      // The list passed is the complete set of wanted files, not just the new one; leaving out a
      // file would drop it.
      if (stepwise)
        model.LoadFiles({cpu, device, other});
      warned = warnings.Take();
    }
    const QStringList tree = Tree(model);
    // Compares just the CPU part at the front. The item after it must be the separate top item for
    // the device's peripherals, which shows that they were not mixed into the CPU's own
    // Peripherals group.
    EXPECT_EQ(tree.mid(0, cpuPart.size()), cpuPart) << tree.join('\n').toStdString();
    EXPECT_EQ(tree.value(cpuPart.size()), "peripherals Peripherals");
    EXPECT_EQ(tree.contains("  per EXTRA @50000000"), stepwise);
    // Each file is announced and read once: adding reads only the new one.
    const QStringList added = QtMessages::Texts().filter("Adding ");
    // In the stepwise pass the second call names three files but reads one: 2 + 1 = 3 messages,
    // where reading everything again would give 5.
    EXPECT_EQ(added.size(), stepwise ? 3 : 2) << added.join('\n').toStdString();
    EXPECT_EQ(added.filter("cpu.xml").size(), 1);
    // Each file went to both readers: the device file is no CPU set.
    EXPECT_TRUE(warned.contains("not a CMSIS CPU register set description file"));
    // Register names are found regardless of case. The empty name must give -1 and not match a
    // register by accident.
    EXPECT_EQ(model.GetRegIdx("sp"), 13);
    EXPECT_EQ(model.GetRegIdx("r13"), 13);
    EXPECT_EQ(model.GetRegIdx(""), -1);
    // SP and R13 share index 13. R13 is both the alias of SP and a register of its own, yet it
    // appears once. An index that no register has gets a made-up name, R200.
    EXPECT_EQ(model.GetRegNames(13, true), QStringList({"SP", "R13"}));
    EXPECT_EQ(model.GetRegNames(200, true), QStringList({"R200"}));
    EXPECT_EQ(model.GetRegNameAlias("SP"), "R13");
    EXPECT_EQ(model.GetLoadedFileKind(cpu), 0);
  }
  // Dropping a file rebuilds from the rest.
  CRegistersDataModel model;
  model.LoadFiles({cpu, device, other});
  // The device file is no longer in the list, so everything that came from it has to go, while the
  // CPU set and the third file stay.
  model.LoadFiles({cpu, other});
  const QStringList tree = Tree(model);
  EXPECT_FALSE(tree.join('\n').contains("UART0"));
  EXPECT_TRUE(tree.contains("  per EXTRA @50000000"));
  EXPECT_EQ(model.GetLoadedFileKind(device), -1);
}

// The register set shipped beside the core plug-in with a device file, at
// once and with a third added: the system peripherals stay in its group.
TEST(RegistersModel, ShippedCpuSetWithDeviceFiles)
{
  // The directory is a string literal defined by the build. The file check comes first, so a wrong
  // directory is reported with its path and not as a series of missing registers.
  const QString cpu = QStringLiteral(TARSUS_CORE_PLUGIN_DIR) + "/CortexM4F.xml";
  ASSERT_TRUE(QFile::exists(cpu)) << cpu.toStdString();
  QTemporaryDir dir;
  const QString device = tarsus::test::WriteDescriptionFile(dir, "dev.svd", kDevice);
  const QString other = tarsus::test::WriteDescriptionFile(dir, "other.svd", R"(<device><peripherals><peripheral><name>EXTRA</name>
<baseAddress>0x50000000</baseAddress></peripheral></peripherals></device>)");
  for (bool stepwise : {false, true}) {
    SCOPED_TRACE(stepwise ? "a third file added" : "at once");
    CRegistersDataModel model;
    model.LoadFiles({cpu, device});
    if (stepwise)
      model.LoadFiles({cpu, device, other});
    // The type matters here: the device's top item is also called "Peripherals" but is of type
    // RIT_PERIPHERALS.
    const CRegisterItem* group = model.FindItem(RIT_GROUP, "Peripherals");
    ASSERT_NE(group, nullptr);
    QStringList names;
    for (const CRegisterItem* item : group->Children)
      names << item->Name;
    // A sample of names, not the full list, so the shipped file can gain peripherals without
    // breaking the test.
    for (const char* name : {"NVIC", "SCB", "SysTick", "ITM"})
      EXPECT_TRUE(names.contains(name)) << name << ": " << names.join(',').toStdString();
    // The CPU and the device's peripherals. The third file goes under the existing top item and
    // does not add another one.
    EXPECT_EQ(model.GetTopLevelItems().size(), 2);
    EXPECT_EQ(model.GetRegIdx("sp"), 13);
    const auto* reload = static_cast<const CRegister*>(model.FindItem(RIT_REGISTER, "RVR"));
    ASSERT_NE(reload, nullptr);
    bool valid = false;
    // RVR is the second word of SysTick: 0xE000E010 + 4.
    EXPECT_EQ(CRegistersDataModel::GetItemAddress(reload, &valid), 0xE000E014u);
    EXPECT_TRUE(valid);
  }
}

// Three files that give no items, for different reasons: a foreign root element, a CPU set without
// content, and a file that does not exist.
TEST(RegistersModel, FilesOfTheWrongKind)
{
  QTemporaryDir dir;
  const QString wrong = tarsus::test::WriteDescriptionFile(dir, "wrong.xml", "<things><thing/></things>");
  const QString shortFile = tarsus::test::WriteDescriptionFile(dir, "short.xml", "<cpu/>");
  ERR_Init();
  CRegistersDataModel model;
  // The messages arrive by two ways, this console capture and standard output. Both are joined
  // before the checks, so the test does not depend on which way a text takes.
  MessageCapture console;
  QString warned;
  {
    WarningCapture warnings;
    model.LoadFiles({wrong, shortFile, dir.filePath("missing.svd")});
    warned = warnings.Take();
  }
  // Warnings and errors only: not the lines that announce added files.
  const QString all = (warned.split('\n') + console.Texts()).filter(QRegularExpression("^(?!.*Adding )")).join('\n');
  // The foreign file is offered to both readers, and each refuses it in its own words: this text
  // is from the reader of CPU sets, the next one from the reader of device files.
  EXPECT_TRUE(all.contains("skipping " + wrong + ": not a CMSIS CPU register set description file", Qt::CaseInsensitive))
    << all.toStdString();
  EXPECT_TRUE(all.contains("unsupported root node tag in SVD file " + wrong, Qt::CaseInsensitive)) << all.toStdString();
  // An empty CPU set and a missing file are passed over without a warning. This check needs the
  // filter above, as the "Adding" lines contain file names.
  EXPECT_FALSE(all.contains("short.xml"));
  EXPECT_FALSE(all.contains("missing.svd"));
  EXPECT_TRUE(model.GetTopLevelItems().isEmpty());
}

// A file without an element the tree needs says in the console which one
// is missing where, and in which file; a complete file says nothing.
struct MissingCase {
  // Becomes the last part of the test's name, so it may hold only letters and digits and must be
  // unique.
  const char* name;
  // Just a pointer: the text has to outlive the tests, which the literals and kTwelveUnnamed do.
  const char* text;
  QStringList said;  // after "Register description file PATH: required element "
};

class MissingElements : public testing::TestWithParam<MissingCase> {};

// Loads one broken file and compares the complete list of its messages, so their order counts and
// one message too many fails as well.
TEST_P(MissingElements, SayWhichElementIsMissingWhere)
{
  QTemporaryDir dir;
  const QString path = tarsus::test::WriteDescriptionFile(dir, "dev.svd", GetParam().text);
  MessageCapture console;
  CRegistersDataModel model;
  model.LoadFiles({path});
  QStringList expected;
  // An entry with a leading blank is the closing summary, which follows the path directly; the
  // others get the words "required element" in front.
  for (const QString& where : GetParam().said)
    expected << (where.startsWith(' ') ? "Register description file " + path + ":" + where
                                       : "Register description file " + path + ": required element " + where);
  EXPECT_EQ(console.Texts().filter("Register description file"), expected)
    << console.Texts().join('\n').toStdString();
}

// Builds a device file with the same peripheral count times, for tests that need more faults than
// one would write by hand.
QByteArray Peripherals(int count, const char* body)
{
  QByteArray text = "<device><name>D</name><peripherals>";
  for (int i = 0; i < count; ++i)
    text += body;
  return text + "</peripherals></device>";
}

// Kept in a named constant because MissingCase stores a bare pointer into it; a temporary would be
// gone before the tests run. Twelve is two more than the ten messages that are given singly.
const QByteArray kTwelveUnnamed = Peripherals(12, "<peripheral><baseAddress>0</baseAddress></peripheral>");

// Places are counted from 1. B lacks an address but derives from A, so nothing is said about it.
// The register inside the cluster counts as register 2 of UART0, without mention of the cluster.
// EN has an offset but no width, so no bit form is complete and the message lists the choices.
// Twelve faults give ten messages and a line for the other 2.
INSTANTIATE_TEST_SUITE_P(
  Files, MissingElements,
  testing::Values(
    MissingCase{"complete", kDevice, {}},
    MissingCase{"noPeripherals", "<device><name>D</name><width>32</width></device>",
                {"\"peripherals\" missing in \"device\""}},
    MissingCase{"peripheralWithoutNameAndAddress", R"(<device><name>D</name><peripherals>
      <peripheral><name>A</name><baseAddress>0x40000000</baseAddress></peripheral>
      <peripheral><registers><register><name>R</name><addressOffset>0</addressOffset></register></registers></peripheral>
      <peripheral derivedFrom="A"><name>B</name></peripheral>
      </peripherals></device>)",
                {"\"name\" missing in peripheral 2", "\"baseAddress\" missing in peripheral 2"}},
    MissingCase{"registersAndFields", R"(<device><name>D</name><peripherals>
      <peripheral><name>UART0</name><baseAddress>0x40000000</baseAddress><registers>
        <register><name>CR</name><fields>
          <field><name>EN</name><bitOffset>0</bitOffset></field>
          <field><bitRange>[7:4]</bitRange></field>
        </fields></register>
        <cluster><addressOffset>0x100</addressOffset><register><addressOffset>4</addressOffset></register></cluster>
      </registers></peripheral>
      </peripherals></device>)",
                {"\"addressOffset\" missing in register \"CR\" of peripheral \"UART0\"",
                 "\"bitRange\" (or \"bitOffset\" and \"bitWidth\", or \"lsb\" and \"msb\") missing in field \"EN\" of "
                 "register \"CR\" of peripheral \"UART0\"",
                 "\"name\" missing in field 2 of register \"CR\" of peripheral \"UART0\"",
                 "\"name\" missing in register 2 of peripheral \"UART0\""}},
    MissingCase{"manyPlaces", kTwelveUnnamed,
                {"\"name\" missing in peripheral 1", "\"name\" missing in peripheral 2",
                 "\"name\" missing in peripheral 3", "\"name\" missing in peripheral 4",
                 "\"name\" missing in peripheral 5", "\"name\" missing in peripheral 6",
                 "\"name\" missing in peripheral 7", "\"name\" missing in peripheral 8",
                 "\"name\" missing in peripheral 9", "\"name\" missing in peripheral 10",
                 " 2 more required elements missing"}}),
  [](const testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

// Peripherals of equal names and without names, read twice: each item is
// freed once (the sanitizer build checks).
TEST(RegistersModel, DuplicateAndUnnamedPeripheralsAreFreedOnce)
{
  QTemporaryDir dir;
  const QString device = tarsus::test::WriteDescriptionFile(dir, "dup.svd", R"(<device><peripherals>
<peripheral><name>A</name><baseAddress>1</baseAddress><registers><register><name>R</name></register></registers></peripheral>
<peripheral><name>A</name><baseAddress>2</baseAddress></peripheral>
<peripheral><baseAddress>3</baseAddress></peripheral>
<peripheral><name>B</name><groupName>G</groupName></peripheral>
<peripheral><groupName>G</groupName></peripheral>
</peripherals></device>)");
  CRegistersDataModel model;
  // Loading and emptying in turn makes the model free the same kinds of items repeatedly; an item
  // reachable from two places would be freed twice here.
  for (int i = 0; i < 3; ++i) {
    model.LoadFiles({device});
    model.LoadFiles({});
  }
  // Loaded once more, so the names can be checked and the model's destructor also has a full tree
  // to free.
  model.LoadFiles({device});
  // Just the level below the top item: the folder G first, then a single A although the file has
  // two peripherals of that name.
  QStringList names;
  for (const CRegisterItem* item : model.GetTopLevelItems().value(0)->Children)
    names << item->Name;
  // The peripheral without a name takes the device's ("device" here).
  EXPECT_EQ(names, QStringList({"G", "A", "device"})) << names.join(',').toStdString();
}

// ---- Item interface ----

const char kItemsCpu[] = R"(<cpu><groups>
<group><name>Core</name><registers>
  <register><name>R0</name><index>0</index></register>
  <register><name>R3</name><index>3</index></register>
  <register><name>R4</name><index>4</index></register>
  <register><name>XPSR</name><index>16</index><fields>
    <field><name>N</name><bitOffset>31</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>Z</name><bitOffset>30</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>C</name><bitOffset>29</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>V</name><bitOffset>28</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>ISR</name><bitOffset>0</bitOffset><bitWidth>12</bitWidth></field>
    <field><name>MODE</name><bitOffset>12</bitOffset><bitWidth>2</bitWidth>
      <enumeratedValues><enumeratedValue><name>ENABLED</name><value>3</value></enumeratedValue></enumeratedValues></field>
  </fields></register>
  <register><name>RO</name><index>5</index><access>read-only</access></register>
  <register><name>CLR</name><index>6</index><readAction>clear</readAction></register>
  <register><name>S0</name><index>26</index><type>float</type></register>
  <register><name>ELEVEN</name><index>7</index><fields>
    <field><name>A</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>B</name><bitOffset>1</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>C</name><bitOffset>2</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>D</name><bitOffset>3</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>E</name><bitOffset>4</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>F</name><bitOffset>5</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>G</name><bitOffset>6</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>H</name><bitOffset>7</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>I</name><bitOffset>8</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>J</name><bitOffset>9</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>K</name><bitOffset>10</bitOffset><bitWidth>1</bitWidth></field>
  </fields></register>
</registers></group>
<group><name>Peripherals</name><peripherals>
  <peripheral><name>TICK</name><baseAddress>0xE000E010</baseAddress><registers>
    <register><name>CSR</name><addressOffset>0</addressOffset></register></registers></peripheral>
</peripherals></group>
</groups></cpu>)";

// Gives each test a register window whose model holds kItemsCpu with known values. The connection
// state is global in CDevice, so tests set it themselves and TearDown clears it.
class RegisterItems : public testing::Test {
protected:
  void SetUp() override
  {
    m_Path = tarsus::test::WriteDescriptionFile(m_Dir, "cpu.xml", kItemsCpu);
    // Model() asks the window for its model, so the window must exist before the file can be
    // loaded.
    m_Window = std::make_unique<CRegisterWindow>();
    Model()->LoadFiles({m_Path});
    // The two arrays belong together by position: index 16 is XPSR with 0x60003005, index 26 is S0
    // with the bits of 1.5. CSR gets no value on purpose and serves as the register that was not
    // read.
    const U32 indices[] = {0, 3, 4, 16, 5, 6, 26, 7};
    const U64 values[] = {0x12, 7, 8, 0x60003005, 9, 10, 0x3FC00000, 0x5};
    // Has to come after loading, since values are matched to registers by index. The 8 is the
    // number of pairs and must follow the arrays.
    Model()->SetRegValues(8, indices, values, nullptr, false);
  }
  void TearDown() override
  {
    m_Window.reset();
    // The device object outlives the test; a state left at connected would change what unread
    // values show in the next one.
    CDevice::Instance()->Connected = false;
  }
  CRegistersDataModel* Model() const { return m_Window->GetRegistersModel(); }
  // The column selects the cell: 0 name, 1 value, 2 address, 3 description. The type is part of
  // the search because items of different types can share a name.
  QModelIndex Index(const char* name, int column, U32 type = RIT_REGISTER) const
  {
    return Model()->IndexOf(Model()->FindItem(type, name), column);
  }
  // Fields are taken by position within their register, because their names repeat: both XPSR and
  // ELEVEN have a field C. The register must exist and k must be below its number of fields.
  QModelIndex FieldIndex(const char* reg, int k, int column) const
  {
    return Model()->IndexOf(Model()->FindItem(RIT_REGISTER, reg)->Children[k], column);
  }

  // Belongs to the fixture and not to SetUp, because the directory is deleted with this object and
  // a test loads the file again.
  QTemporaryDir m_Dir;
  QString m_Path;
  std::unique_ptr<CRegisterWindow> m_Window;
};

TEST_F(RegisterItems, TextsRolesIconsAndEditableCells)
{
  // Decides how values that were not read appear: dashes when connected, nothing when not.
  CDevice::Instance()->Connected = true;
  // In fatal mode a wrong signal or an inconsistent index ends the program at once. The tester is
  // attached before the reload below, so it watches rows going and coming.
  QAbstractItemModelTester tester(Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Behind the window's kind of filter proxy too, across a reload.
  QTreeView view;
  CSortFilter proxy(&view, Model());
  proxy.setSourceModel(Model());
  QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Empties the model and fills it again, so that the model and the proxy on top of it both have
  // to report removal and insertion correctly.
  Model()->LoadFiles({});
  Model()->LoadFiles({m_Path});
  // The reload starts from an empty tree, so the values of SetUp have to be given again.
  const U32 indices[] = {0, 3, 4, 16, 5, 6, 26, 7};
  const U64 values[] = {0x12, 7, 8, 0x60003005, 9, 10, 0x3FC00000, 0x5};
  Model()->SetRegValues(8, indices, values, nullptr, false);
  // Built after the reload, since indexes taken earlier would refer to removed items. XPSR holds
  // 0x60003005: bits 31 to 28 are 0110, shown as nZCv with capitals for set flags; bits 13 and 12
  // are 3, which is ENABLED; the low 12 bits are 5. ELEVEN has eleven one-bit fields, one too many
  // for the flag text. CLR was given a value but shows dashes because reading it has a side
  // effect.
  const struct {
    const char* name;
    QModelIndex index;
    int role;
    QVariant expected;
  } cases[] = {
    {"name", Index("R0", 0), Qt::DisplayRole, "R0"},
    {"hex digits of the size", Index("R0", 1), Qt::DisplayRole, "00000012"},
    {"flags after the value", Index("XPSR", 1), Qt::DisplayRole, "60003005 (nZCv)"},
    {"flags in the display role only", Index("XPSR", 1), Qt::EditRole, "60003005"},
    {"no flags of more than ten", Index("ELEVEN", 1), Qt::DisplayRole, "00000005"},
    {"binary field in groups of four", FieldIndex("XPSR", 4, 1), Qt::DisplayRole,
     QString("00000000") + QChar(0x2008) + "0101"},
    {"enumerated name", FieldIndex("XPSR", 5, 1), Qt::DisplayRole, "ENABLED"},
    {"float", Index("S0", 1), Qt::DisplayRole, "1.5"},
    {"read action: never read", Index("CLR", 1), Qt::DisplayRole, "--------"},
    {"not read, connected", Index("CSR", 1), Qt::DisplayRole, "--------"},
    {"address", Index("CSR", 2), Qt::DisplayRole, FormatHex(0xE000E010, 8, false, true)},
    {"no address for core registers", Index("R0", 2), Qt::DisplayRole, ""},
    {"header", QModelIndex(), -1, QVariant()},
    {"value role", FieldIndex("XPSR", 4, 1), ITEM_ROLE_VALUE, QVariant::fromValue<U64>(5)},
    {"type role", Index("CSR", 0), 48, int(RIT_REGISTER)},
    {"filter text of the CPU peripherals", Index("Peripherals", 0, RIT_GROUP), 52, "Peripherals (CPU)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The "header" row has no index and no real role; headers are checked in the loop after this
    // one.
    if (c.role < 0)
      continue;
    EXPECT_EQ(Model()->data(c.index, c.role), c.expected);
  }
  for (int section = 0; section < 4; ++section)
    EXPECT_EQ(Model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringList({"Name", "Value", "Address", "Description"})[section]);
  // Icons by type; none for registers.
  EXPECT_FALSE(Model()->data(Index("CPU", 0, RIT_CPU), Qt::DecorationRole).value<QIcon>().isNull());
  // Column 0 carries the icon.
  EXPECT_FALSE(Model()->data(FieldIndex("XPSR", 0, 0), Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_FALSE(Model()->data(Index("TICK", 0, RIT_PERIPHERAL), Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_TRUE(Model()->data(Index("R0", 0), Qt::DecorationRole).value<QIcon>().isNull());
  // Values of writable items are editable; read-only ones and names not.
  EXPECT_TRUE(Model()->flags(Index("R0", 1)) & Qt::ItemIsEditable);
  // RO has read-only access in the file, which takes the editable flag from its value cell.
  EXPECT_FALSE(Model()->flags(Index("RO", 1)) & Qt::ItemIsEditable);
  EXPECT_FALSE(Model()->flags(Index("R0", 0)) & Qt::ItemIsEditable);
  // Disconnected, a value not read shows nothing.
  CDevice::Instance()->Connected = false;
  // The same cell showed dashes in the table above while the device was connected.
  EXPECT_EQ(Model()->data(Index("CSR", 1), Qt::DisplayRole), "");
}

// An edit writes the item of its own index, whatever the view's current
// item is by then; decimal with blanks and floats as their bit pattern.
TEST_F(RegisterItems, EditsWriteTheirOwnItem)
{
  CDevice::Instance()->Connected = true;
  // Puts the current item on R4 while the edits below go to R3, so an edit that used the current
  // item would write the wrong name. The view works on the proxy's indexes, hence the mapping.
  // Without a view there is no current item to set.
  if (m_Window->GetView())
    m_Window->SetCurrentIndex(m_Window->MapFromSource(Index("R4", 0)));
  // The command's action stands in for the main window's handler (a
  // destroyed action unlinks itself).
  QAction setReg(QStringLiteral("actionTargetSetReg"), nullptr);
  LinkCommandAction(kTargetSetReg, &setReg);
  QStringList written;
  // The arguments are copied while the action is being triggered. The connection is direct, so the
  // list is filled by the time setData returns.
  QObject::connect(&setReg, &QAction::triggered, [&written] { written = GetCommandArgs(kTargetSetReg); });
  ASSERT_TRUE(Model()->setData(Index("R3", 1), "5", Qt::EditRole));
  EXPECT_EQ(written, QStringList({"R3", "5"}));
  // Switches this one register to decimal through its name cell. The next edit depends on it: "1
  // 2" is then 12, while the same digits in hex would be 18.
  Model()->setData(Index("R3", 0), QVariant::fromValue<U8>(DISPLAY_FORMAT_DEC), ITEM_ROLE_DISPLAY_FORMAT);
  ASSERT_TRUE(Model()->setData(Index("R3", 1), "1 2", Qt::EditRole));
  EXPECT_EQ(written, QStringList({"R3", "12"}));
  // The command gets the bit pattern as a decimal number: 2.5 in single precision is 0x40200000,
  // that is 1075838976.
  ASSERT_TRUE(Model()->setData(Index("S0", 1), "2.5", Qt::EditRole));
  EXPECT_EQ(written, QStringList({"S0", QString::number(0x40200000)}));
  // A field edit goes into its register.
  ASSERT_TRUE(Model()->setData(FieldIndex("XPSR", 5, 1), "1", Qt::EditRole));
  EXPECT_EQ(written, QStringList({"XPSR", QString::number(0x60001005)}));
}

}  // namespace
