// The register window of the real program on a real X display (xvfb-run):
// demo_mps2_soft_O0_d5 on the simulated "MPS2-AN386" halted twice at
// idle_step and stepped one line, with a small peripheral file of a folder
// of two UARTs and a timer. Three pictures: XPSR's flags and SCB's CFSR
// fields open, changed values in their colour; the context menu on CFSR; the
// "Display Registers" dialog with one UART of the folder unchecked. Its rows
// (the driver's "#rows") before and after that dialog's OK.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/XvfbProgramRun.h"
#include "tests/values/ValuesTestSupport.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

namespace tarsus::test {
namespace {

constexpr char kShotFirmware[] = "demo_mps2_soft_O0_d5";

// Two UARTs in a folder and a timer on its own, in the target's peripheral
// region, so that the dialog has a folder to show partly checked.
constexpr char kPeripherals[] = R"(<?xml version="1.0"?>
<device><name>DEMO</name><peripherals>
<peripheral><name>UART0</name><groupName>UART</groupName><baseAddress>0x40004000</baseAddress><registers>
  <register><name>DATA</name><addressOffset>0x0</addressOffset><size>32</size></register>
  <register><name>STATE</name><addressOffset>0x4</addressOffset><size>32</size><fields>
    <field><name>TXFULL</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>RXFULL</name><bitOffset>1</bitOffset><bitWidth>1</bitWidth></field>
  </fields></register>
  <register><name>CTRL</name><addressOffset>0x8</addressOffset><size>32</size><fields>
    <field><name>TXEN</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth></field>
    <field><name>RXEN</name><bitOffset>1</bitOffset><bitWidth>1</bitWidth></field>
  </fields></register>
</registers></peripheral>
<peripheral derivedFrom="UART0"><name>UART1</name><groupName>UART</groupName><baseAddress>0x40005000</baseAddress>
</peripheral>
<peripheral><name>TIMER0</name><baseAddress>0x40000000</baseAddress><registers>
  <register><name>CTRL</name><addressOffset>0x0</addressOffset><size>32</size></register>
  <register><name>VALUE</name><addressOffset>0x4</addressOffset><size>32</size></register>
</registers></peripheral>
</peripherals></device>
)";

// The main window's stored geometry (QWidget::saveGeometry's format 3):
// the 1280 x 1024 screen that xvfb-run gives, less the 20 pixels the
// platform leaves above a window without a window manager.
QByteArray WholeScreenGeometry()
{
  const QRect screen(0, 0, 1280, 1004);
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << screen << screen << qint32(0) << quint8(0) << quint8(0)
         << qint32(screen.width()) << screen;
  return bytes;
}

using Rows = std::map<std::string, std::vector<std::string>>;

// Each "= ROWS" block: a row's name to its cells, the depth first; the
// first row of a name counts.
std::vector<Rows> RowBlocks(const std::string& out)
{
  std::vector<Rows> blocks;
  bool inBlock = false;
  for (const std::string& line : TextLines(out)) {
    if (line.rfind("= ROWS ", 0) == 0) {
      blocks.emplace_back();
      inBlock = true;
      continue;
    }
    if (!inBlock || line.empty() || line[0] < '0' || line[0] > '9' || line.find('\t') == std::string::npos) {
      inBlock = false;
      continue;
    }
    std::vector<std::string> cells;
    for (size_t from = 0, tab = 0; tab != std::string::npos; from = tab + 1) {
      tab = line.find('\t', from);
      cells.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    }
    blocks.back().emplace(cells[1], cells);
  }
  return blocks;
}

std::string Cell(const Rows& rows, const std::string& name, size_t column)
{
  const auto row = rows.find(name);
  return row == rows.end() ? "missing" : row->second.size() > column ? row->second[column] : "";
}

TEST(RegisterScreenshot, FlagsFieldsMenuAndFilterDialogUnderXvfb)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_XVFB();
  const std::string elf = FirmwareDir() + "/" + kShotFirmware + ".elf";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString svd = dir.filePath("demo.svd");
  QFile svdFile(svd);
  ASSERT_TRUE(svdFile.open(QIODevice::WriteOnly) && svdFile.write(kPeripherals) > 0);
  svdFile.close();
  const QString project = dir.filePath("demo.tdebug");
  // A peripheral file of the project's own; the core's CPU file comes as
  // the project opens.
  ASSERT_TRUE(WriteProjectScript(project, DemoProjectLines(QString::fromStdString(elf))
                                            << QStringLiteral("Project.AddSvdFile (\"%1\");").arg(svd)));
  // The whole screen, so that XPSR's flags and CFSR's fields fit in one view.
  {
    QSettings conf(dir.filePath("config/Varnell/Tarsus.conf"), QSettings::IniFormat);
    conf.setValue("AppData/MainWindow/Geometry", WholeScreenGeometry());
  }

  const std::string shot = dir.filePath("registers.png").toStdString();
  const std::string menu = dir.filePath("registers_menu.png").toStdString();
  const std::string filter = dir.filePath("registers_filter.png").toStdString();
  const std::string window = "\"Registers 1\" ";
  const std::vector<std::string> lines = {
    // The registers take the whole right-hand column.
    "Window.Close \"Memory 1\"", "Window.Close \"Console\"", "Window.Show \"Registers 1\"", "Debug.Start",
    "#wait halted", "Break.Set idle_step", "Debug.Continue", "#wait halted", "Debug.Continue", "#wait halted",
    "Debug.StepInto", "#wait halted", "#open " + window + "CPU/Core/XPSR",
    "#open " + window + "CPU/Peripherals/SCB/CFSR", "#open " + window + "Peripherals/UART",
    // Scrolled down to CFSR's last field; CFSR current for its menu.
    "#select " + window + "CPU/Peripherals/SCB/CFSR/DIVBYZERO", "#select " + window + "CPU/Peripherals/SCB/CFSR",
    "#rows " + window, "#grab " + shot, "#grabnext " + menu, "#context " + window,
    // One UART of the folder unchecked in the dialog, taken by OK.
    "#uncheck UART1", "#grabnext " + filter, "#answer OK", "#context " + window + "Display Registers...",
    "#open " + window + "Peripherals/UART", "#rows " + window, "Debug.Stop"};
  const ToolResult r = RunUnderXvfb(dir, TARSUS_BINARY, project, lines);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  for (const std::string& png : {shot, menu, filter}) {
    KeepScreenshot(QString::fromStdString(png));
    EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull()) << png << "\n" << r.out;
  }
  // The values the step changed, in their colour.
  EXPECT_GT(CountChangePixels(QImage(QString::fromStdString(shot))), 0);

  const std::vector<Rows> blocks = RowBlocks(r.out);
  ASSERT_EQ(blocks.size(), 2u) << r.out;
  const Rows& before = blocks[0];
  // XPSR's flags under it, CFSR's fields under the current CFSR.
  const std::map<std::string, std::string> depths = {
    {"XPSR", "2"}, {"N", "3"}, {"Z", "3"}, {"C", "3"}, {"V", "3"}, {"Q", "3"}, {"T", "3"},
    {"CFSR", "3*"}, {"IACCVIOL", "4"}, {"UNDEFINSTR", "4"}, {"DIVBYZERO", "4"}, {"UART0", "2"}, {"UART1", "2"}};
  for (const auto& [name, depth] : depths) {
    EXPECT_EQ(Cell(before, name, 0), depth) << name << "\n" << r.out;
  }
  // Eight digits and the flags, upper case when set; one-bit fields in binary.
  EXPECT_TRUE(Regex("[0-9A-F]{8} \\([nN][zZ][cC][vV][qQ][tT]\\)").Match(Cell(before, "XPSR", 2)))
    << Cell(before, "XPSR", 2);
  for (const std::string name : {"N", "Z", "C", "V", "T", "IACCVIOL", "UNDEFINSTR", "DIVBYZERO"}) {
    EXPECT_TRUE(Cell(before, name, 2) == "0" || Cell(before, name, 2) == "1") << name << ": " << Cell(before, name, 2);
  }
  EXPECT_EQ(Cell(before, "T", 2), "1");
  EXPECT_NE(r.out.find("= BOX Display Registers"), std::string::npos) << r.out;
  // OK took the unchecked UART: gone, its sibling kept.
  EXPECT_EQ(Cell(blocks[1], "UART1", 0), "missing") << r.out;
  EXPECT_EQ(Cell(blocks[1], "UART0", 0), "2") << r.out;
}

}  // namespace
}  // namespace tarsus::test
