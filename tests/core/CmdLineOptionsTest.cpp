/*
 * Feeds argument lists to ParseCommandLine and compares the whole resulting record as one text.
 * Describe writes the filled fields in a fixed order, so a row states what must be set and, by
 * leaving a field out, what must stay empty. A new option field has to be added to Describe as
 * well, or the rows can't notice it.
 */
#include "core/CmdLineOptions.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace {

struct CmdLineCase {
  const char* what;
  QStringList args;  // without the program path
  // Expected record as "field=value" pairs joined by "|"; fields not named are empty.
  const char* expected;
};

QString Describe(const CmdLineOptions& o)
{
  QStringList parts;
  auto add = [&parts](const char* name, const QString& v) {
    // An empty field is left out, so a field set to an empty text looks the same as one never set.
    if (!v.isEmpty())
      parts << QString("%1=%2").arg(name, v);
  };
  add("device", o.device);
  add("host", o.hostInterface);
  add("hostValue", o.hostInterfaceValue);
  add("if", o.targetInterface);
  add("speed", o.speed);
  add("program", o.programFile);
  add("project", o.projectFile);
  add("log", o.logFile);
  add("interval", o.logInterval);
  add("script", o.kestrelScriptFile);
  add("jtag", o.jtagConfig);
  add("timestamps", o.timestampLogFile);
  if (o.debug)
    parts << "debug";
  return parts.join('|');
}

class CommandLine : public testing::TestWithParam<CmdLineCase> {};

TEST_P(CommandLine, FillsTheOptionsRecord)
{
  const CmdLineCase& c = GetParam();
  CmdLineOptions options;
  // Parsing must start from an empty record: this value would show up in the rows that expect no
  // device.
  options.device = "left over";
  // The program path comes first, as in a real argument list, and must not be taken for an option
  // or a value.
  ParseCommandLine(&options, QStringList{"/opt/tarsus/tarsus"} + c.args);
  EXPECT_EQ(Describe(options), c.expected) << c.what;
}

// The shortcut fills device, interface and speed at its place in the list. A later -device
// therefore replaces only the device, while an earlier one is overwritten.
const QString kEval = QString("-") + kEvalBoardOption;

// A word that begins with a dash is not taken as a value, so "-device" followed by "-if" keeps the
// earlier device and "-if" is still read as an option. The word after -select is split at "=", so
// "speed=2 mhz" acts like -speed with "2 mhz". Quotes go before blanks are trimmed, which turns
// "\" padded \"" into "padded". -ip keeps the case of the host name, while "-select IP=Host1"
// lower-cases it.
INSTANTIATE_TEST_SUITE_P(
  Tables, CommandLine,
  testing::Values(
    CmdLineCase{"nothing", {}, ""},
    CmdLineCase{"case-insensitive words", {"-DEVICE", "stm32", "-If", "SWD"}, "device=stm32|if=SWD"},
    CmdLineCase{"any number of dashes", {"---device", "X", "--speed", "4000"}, "device=X|speed=4000"},
    CmdLineCase{"value may not begin with -", {"-speed", "-1"}, ""},
    CmdLineCase{"quotes around the value", {"-device", "\"My Device\""}, "device=My Device"},
    CmdLineCase{"quotes then blanks", {"-device", "\" padded \""}, "device=padded"},
    CmdLineCase{"cleaned paths", {"-logfile", "C:\\logs\\\\run.log"}, "log=C:/logs/run.log"},
    CmdLineCase{"script path is not cleaned", {"-kestrelscriptfile", "C:\\a\\\\b.kscr"}, "script=C:\\a\\\\b.kscr"},
    CmdLineCase{"usb as last argument", {"-usb"}, "host=USB"},
    CmdLineCase{"usb with serial", {"-usb", "123456"}, "host=USB|hostValue=123456"},
    CmdLineCase{"ip with host", {"-ip", "Host1"}, "host=IP|hostValue=Host1"},
    CmdLineCase{"select usb=", {"-select", "usb=123456"}, "host=USB|hostValue=123456"},
    CmdLineCase{"select ip= lower-cases", {"-select", "IP=Host1"}, "host=IP|hostValue=host1"},
    CmdLineCase{"select then value", {"-select", "usb", "123456"}, "host=USB|hostValue=123456"},
    CmdLineCase{"select without value", {"-select", "-debug"}, "debug"},
    CmdLineCase{"select names any option", {"-select", "speed=2 mhz"}, "speed=2 mhz"},
    CmdLineCase{"select names no option", {"-select", "bogus=1"}, ""},
    CmdLineCase{"later wins", {"-datafile", "a.elf", "-programfile", "b.elf"}, "program=b.elf"},
    CmdLineCase{"shortcut then device", {kEval, "-device", "X"}, "device=X|if=SWD|speed=2000"},
    CmdLineCase{"device then shortcut", {"-device", "X", kEval}, "device=MK66FN2M0XXX18|if=SWD|speed=2000"},
    CmdLineCase{"shortcut takes no value", {kEval, "v"}, "device=MK66FN2M0XXX18|if=SWD|speed=2000"},
    CmdLineCase{"jtagconfig", {"-jtagconfig", "\"1,5\""}, "jtag=1,5"},
    CmdLineCase{"logging options",
                {"-debug", "-logfile", "/tmp/x/../t.log", "-loginterval", " 100 ", "-logtimestamps", "ts.bin"},
                "log=/tmp/t.log|interval=100|timestamps=ts.bin|debug"},
    CmdLineCase{"project and stray words", {"demo.tdebug", "-project", "p/./demo.tdebug", "-unknown", "x"},
                "project=p/demo.tdebug"},
    CmdLineCase{"empty value counts", {"-device", ""}, ""},
    CmdLineCase{"option without its value changes nothing", {"-device", "A", "-device", "-if", "JTAG"},
                "device=A|if=JTAG"}));

}  // namespace
