// The device configuration: its defaults and settings text, fields set one
// by one and whole from a settings text as the device thread runs the jobs,
// the events each change posts, and the byte order. The probe calls go
// through a table that records them and forwards them to the simulated probe.
#include "core/XmlDocument.h"
#include "device/ProbeCalls.h"
#include "probe/include/Kestrel.h"
#include "tests/device/DeviceTestSupport.h"

#include <cstring>
#include <functional>

using namespace device_test;

namespace {

// The table's functions are called as the device thread runs jobs, while the tests read the list
// on their own thread, so both functions below hold this lock around probeCalls.
std::mutex callsLock;
QStringList probeCalls;

void Record(const QString& call)
{
  std::lock_guard<std::mutex> guard(callsLock);
  probeCalls.append(call);
}

// Swapping the list out empties it under the same lock, so an expectation sees just the calls made
// since the previous take. A test that wants to ignore earlier calls calls this and drops the
// result.
QStringList TakeProbeCalls()
{
  std::lock_guard<std::mutex> guard(callsLock);
  QStringList calls;
  calls.swap(probeCalls);
  return calls;
}

// The library's table, recording the configuration's calls.
ProbeCalls RecordingProbe()
{
  // Starting from the library's table keeps the entries that are not replaced below working
  // against the simulated probe.
  ProbeCalls calls = LibraryProbeCalls();
  calls.GetLibraryPath = [] { return ""; };
  calls.DeviceGetIndex = [](const char* name) {
    Record(QString("DEVICE_GetIndex(%1)").arg(name));
    return ZEZIDODUZA_DEVICE_GetIndex(name);
  };
  calls.SetSpeed = [](U32 kHz) {
    Record(QString("SetSpeed(%1)").arg(kHz));
    ZEZIDODUZA_SetSpeed(kHz);
  };
  // The fixed 4,000 kHz is what the device reads back after setting a speed;
  // SpeedFieldsFollowEachOther expects it as 4,000,000 Hz in TIFSpeed.
  calls.GetSpeed = [] { return 4000; };
  // The call is forwarded before it is recorded, because the recorded text includes its result, as
  // in "SetEndian(1)=-1".
  calls.SetEndian = [](int big) {
    const int result = ZEZIDODUZA_SetEndian(big);
    Record(QString("SetEndian(%1)=%2").arg(big).arg(result));
    return result;
  };
  // This one is recorded but not forwarded, so a test can name a log file without the probe
  // library being told of it.
  calls.SetLogFile = [](const char* path) { Record(QString("SetLogFile(%1)").arg(path)); };
  // The connected target that some tests pretend to have is halted, so the
  // halt polling finds nothing to do.
  calls.IsHalted = [] { return 1; };
  return calls;
}

// The fixture hands out this table's address, so it is built once at namespace scope and outlives
// each test.
const ProbeCalls kRecordingProbe = RecordingProbe();

// The configuration events as texts, in the order they arrived.
class ConfigListener : public RecordingListener {
public:
  // The id is printed in decimal and the value in hex. The cast makes a value with its top bit set
  // print as its 32-bit pattern instead of as a negative number. Both overrides append to the list
  // the base class uses, so the order between different kinds of event is kept.
  void OnDeviceConfigParamChanged(int id, int value) override
  {
    calls.append(QString("Param(%1,0x%2)").arg(id).arg(static_cast<U32>(value), 0, 16));
  }
  void OnDeviceEndianessChanged(int data, int inst) override { calls.append(QString("Endian(%1,%2)").arg(data).arg(inst)); }
};

// Tests compare this byte for byte, so the tabs, the self-closing form of an empty element and the
// blank line at the end are part of what is checked. Numbers are in hex, except for the speed,
// which is a word or a decimal number of kHz.
const char kDefaultText[] =
  "<KestrelSettings>\n"
  "\t<HostInterface>\n"
  "\t\t<ConnectMode>0x1</ConnectMode>\n"
  "\t\t<USBSerialNo>0x0</USBSerialNo>\n"
  "\t\t<HostName>192.168.1.1</HostName>\n"
  "\t\t<UseSerialNo>0x0</UseSerialNo>\n"
  "\t</HostInterface>\n"
  "\t<TargetDevice>\n"
  "\t\t<CoreIndex>0x0</CoreIndex>\n"
  "\t\t<Endian>0x0</Endian>\n"
  "\t\t<DeviceName/>\n"
  "\t</TargetDevice>\n"
  "\t<TargetInterface>\n"
  "\t\t<TargetIF>0x0</TargetIF>\n"
  "\t\t<DRPre>0x0</DRPre>\n"
  "\t\t<IRPre>0x0</IRPre>\n"
  "\t\t<MultipleTargets>0x0</MultipleTargets>\n"
  "\t\t<Speed>auto</Speed>\n"
  "\t\t<UseAdaptive>0x0</UseAdaptive>\n"
  "\t\t<UseMaxSpeed>0x1</UseMaxSpeed>\n"
  "\t</TargetInterface>\n"
  "</KestrelSettings>\n"
  "\n";

// Each test starts from the default record with empty lists, changes fields through jobs on the
// device thread, and then looks at the record, the settings text, the events and the probe calls.
// Since Run waits for its job, tests can read device->Config directly afterwards.
class DeviceConfig : public DeviceTest {
protected:
  void SetUp() override
  {
    // The table is installed before the base set-up, so that whatever the device calls from then
    // on already goes through it.
    SetProbeCalls(&kRecordingProbe);
    DeviceTest::SetUp();
    // The text is run as a job, and ResetConfig then makes the record equal to the defaults,
    // including the script and log file paths, which the text does not carry. What both steps
    // posted or called is delivered and dropped last, or the first expectation of a test would see
    // it.
    Run(JT_CONFIGURE, kDefaultText);
    device->ResetConfig();
    DeliverAll();
    listener.Clear();
    TakeProbeCalls();
  }

  // Runs one job on the device thread and delivers what it posted.
  void Run(U32 type, const char* text, U64 arg0 = 0, U64 arg1 = 0)
  {
    // Waiting for the job before delivering matters: its events are posted by the device thread,
    // and an earlier delivery could miss some of them. A failed assertion here leaves just this
    // helper, and the test goes on.
    DEVICE_JOB job = MakeJob(type, arg0, arg1);
    // With no text the job has no parameter buffer, and JT_SET_CONFIG_PARAM then takes the integer
    // form with the id in Arg0 and the value in Arg1. The text is copied without its terminating
    // zero.
    if (text) {
      ASSERT_EQ(AllocJobParamCopy(&job, 0, std::strlen(text), text), 0);
    }
    ASSERT_EQ(device->ScheduleJob(&job), 0u);
    device->WaitForJobType(type, false, 10000);
    DeliverAll();
  }
  // These three helpers schedule the job directly and so skip the checks of the Async setters. A
  // refusal seen through them comes from the job itself.
  void Configure(const QByteArray& text) { Run(JT_CONFIGURE, text.constData()); }
  void SetParam(U32 id, U32 value) { Run(JT_SET_CONFIG_PARAM, nullptr, id, value); }
  void SetText(U32 id, const char* text) { Run(JT_SET_CONFIG_PARAM, text, id); }
  // The list also holds the completions of the jobs, such as SetConfigParamDone, and these are
  // filtered out here.
  QStringList ConfigEvents() const { return listener.calls.filter(QRegExp("^(Param|Endian)")); }
  U32 Param(U32 id) const { return device->GetConfigParam(id); }

  // This hides the listener that tests on plain DeviceTest use under the same name, so the tests
  // here see the configuration events as well.
  ConfigListener listener;
};

TEST_F(DeviceConfig, DefaultsPrintTheGoldenText)
{
  EXPECT_EQ(PrintSettingsText(kDefaultDevConfig), QByteArray(kDefaultText));
  EXPECT_EQ(device->GetSettingsText(), QByteArray(kDefaultText));
  // The position is the field's id: entry 4 is the 1 printed as ConnectMode and entry 7 the 1
  // printed as UseMaxSpeed. Entries 0 and 13 to 16 have no element in the text, so the comparison
  // above cannot catch a change in them.
  const U32 expected[kDevConfigIntCount] = {0xFFFFFFFF, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 6, 0xFFFFFFFF, 0, 0};
  for (U32 id = 0; id < kDevConfigIntCount; ++id)
    EXPECT_EQ(kDefaultDevConfig.Params[id], expected[id]) << id;
  EXPECT_STREQ(kDefaultDevConfig.DeviceName, "");
  EXPECT_STREQ(kDefaultDevConfig.ScriptFile, "");
  EXPECT_STREQ(kDefaultDevConfig.LogFile, "");
}

// "Speed" is the field in kHz, with words for 0 kHz and 65,535 kHz.
TEST_F(DeviceConfig, SpeedTexts)
{
  // The field holds Hz and is divided by 1,000 without rounding: 999 gives 0 and so "auto",
  // 65,535,000 gives 65,535 and so "adaptive". 0xFFFF, the value adaptive clocking stores, is just
  // 65,535 Hz here and prints 65. 0x80000000 is negative as a signed number and prints "0", not
  // "auto".
  const std::pair<U32, const char*> cases[] = {
    {0, "auto"},        {999, "auto"},           {0xFFFF, "65"},         {4000000, "4000"},
    {65535000, "adaptive"}, {65536000, "65536"}, {0x80000000, "0"},     {0x7FFFFFFF, "2147483"},
  };
  for (const auto& [hz, text] : cases) {
    DEV_CONFIG c = kDefaultDevConfig;
    c.Params[DEV_CONFIG_TIF_SPEED] = hz;
    EXPECT_TRUE(PrintSettingsText(c).contains("<Speed>" + QByteArray(text) + "</Speed>")) << hz;
  }
}

// One row holds the values to set and the speed text they must produce. An empty deviceName means
// that no name is set at all.
struct RecordCase {
  const char* what;
  U32 speed;      // field 6 as set
  const char* speedText;
  QByteArray deviceName;
  QByteArray hostName;
  U32 targetIF;
};

// Each record goes through the field setters, is printed, and its own text
// configured again restores every field and prints the same text.
TEST_F(DeviceConfig, RecordsSurviveTheirOwnText)
{
  // The rows run one after another on the same record without a reset, so the row without a device
  // name has to come first: later rows would still have the name set before them. The last host
  // name has 251 + 4 = 255 characters, the most the field keeps.
  const RecordCase cases[] = {
    {"automatic speed", 0, "auto", "", "192.168.1.1", 1},
    {"adaptive clocking", 0xFFFF, "65", "MK66FN2M0XXX18", "probe.local", 0},
    {"4,000 kHz", 4000000, "4000", "STM32F407VG", "10.0.0.7", 3},
    {"a device name with blanks", 12000000, "12000", "MK66 Demo Board", "192.168.1.1", 7},
    {"a host name of 255 characters with entities", 50000000, "50000", "LPC1768",
     QByteArray(251, 'h') + "&a<b", 1},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetParam(DEV_CONFIG_TARGET_IF, c.targetIF);
    // Setting the speed also sets the two flags that go with it: 0 turns UseMaxSpeed on, 0xFFFF
    // turns UseAdaptive on, and another speed turns both off. The expected events for fields 8 and
    // 7 below depend on this.
    SetParam(DEV_CONFIG_TIF_SPEED, c.speed);
    SetParam(DEV_CONFIG_DR_PRE, 3);
    SetParam(DEV_CONFIG_IR_PRE, 12);
    SetParam(DEV_CONFIG_CORE_INDEX, 1);
    SetParam(DEV_CONFIG_SERIAL_NO, 0x1234ABCD);
    SetText(DEV_CONFIG_HOST_NAME, c.hostName.constData());
    if (!c.deviceName.isEmpty())
      SetText(DEV_CONFIG_DEVICE_NAME, c.deviceName.constData());
    // A longer name would be cut by the setter, and the row would no longer test the length it
    // states.
    ASSERT_LE(c.hostName.size(), 255);
    const DEV_CONFIG before = device->Config;
    const QByteArray text = device->GetSettingsText();
    EXPECT_EQ(text, PrintSettingsText(before));
    EXPECT_TRUE(text.contains("<Speed>" + QByteArray(c.speedText) + "</Speed>")) << text.constData();
    // A name with a blank is written in double quotes, and reading the text must take them off
    // again, as the comparison with before.DeviceName shows.
    if (c.deviceName.contains(' ')) {
      EXPECT_TRUE(text.contains("<DeviceName>\"" + c.deviceName + "\"</DeviceName>")) << text.constData();
    }

    listener.Clear();
    Configure(text);
    // The adaptive row comes back because UseAdaptive is applied after the speed. Its "65" first
    // gives 65,000 Hz, and the flag then puts 0xFFFF back into the field.
    for (U32 id = 0; id < kDevConfigIntCount; ++id)
      EXPECT_EQ(Param(id), before.Params[id]) << "field " << id;
    EXPECT_STREQ(device->Config.HostName, before.HostName);
    EXPECT_STREQ(device->Config.DeviceName, before.DeviceName);
    EXPECT_EQ(device->GetSettingsText(), text);

    // The events of a settings text, in their order.
    const U32 index = before.Params[DEV_CONFIG_DEVICE_INDEX];
    // The event carries the speed as it was read from the text, in whole kHz: 0xFFFF is printed as
    // 65 and announced as 65,000, or 0xfde8, before the flag changes the field again.
    const U32 speed = (c.speed == 0xFFFF ? 65 : c.speed / 1000) * 1000;
    auto param = [](int id, U32 v) { return QString("Param(%1,0x%2)").arg(id).arg(v, 0, 16); };
    // Fields are announced even when their value stays the same. Text fields, here 18 and 19, are
    // announced with the value 0, since the event has no room for the text. Field 0 comes twice:
    // once on its own, and once more from looking up the device name just before field 19.
    const QStringList expected = {
      param(4, 1), param(5, c.targetIF), param(2, 0x1234ABCD), param(3, 0), param(0, index), param(1, 1),
      param(9, 0), param(10, 3), param(11, 12), param(12, 0), param(6, speed),
      param(8, c.speed == 0xFFFF ? 1 : 0), param(7, c.speed == 0 ? 1 : 0), param(18, 0), param(0, index),
      param(19, 0),
    };
    EXPECT_EQ(ConfigEvents(), expected);
  }
}

// The fields are first set to values that differ from the expected ones, so that a field left
// alone would show. The text breaks off inside the end tag of ConnectMode, and even its readable
// 0x2 is not taken: the host interface becomes 1, as if the element were missing.
TEST_F(DeviceConfig, AMalformedTextGivesTheDefaultsOfConfigure)
{
  SetText(DEV_CONFIG_DEVICE_NAME, "STM32F407VG");
  SetText(DEV_CONFIG_HOST_NAME, "kept.example");
  SetParam(DEV_CONFIG_HOST_IF, 2);
  SetParam(DEV_CONFIG_SERIAL_NO, 77);
  SetParam(DEV_CONFIG_DR_PRE, 5);
  SetParam(DEV_CONFIG_TIF_SPEED, 4000000);
  listener.Clear();
  Configure("<KestrelSettings><HostInterface><ConnectMode>0x2</Connect");
  EXPECT_EQ(Param(DEV_CONFIG_HOST_IF), 1u);
  EXPECT_EQ(Param(DEV_CONFIG_TARGET_IF), 1u);  // SWD, not the record's JTAG
  EXPECT_EQ(Param(DEV_CONFIG_SERIAL_NO), 0u);
  EXPECT_EQ(Param(DEV_CONFIG_DR_PRE), 0u);
  EXPECT_EQ(Param(DEV_CONFIG_TIF_SPEED), 0u);
  EXPECT_EQ(Param(DEV_CONFIG_USE_ADAPTIVE), 0u);
  EXPECT_EQ(Param(DEV_CONFIG_USE_MAX_SPEED), 0u);  // "UseMaxSpeed" missing: 0
  EXPECT_STREQ(device->Config.HostName, "kept.example");
  EXPECT_TRUE(listener.logTexts.contains("Invalid configuration parameter string value"));
  // Without a name the configured device is looked up again and stays.
  EXPECT_STREQ(device->Config.DeviceName, "STM32F407VG");
}

TEST_F(DeviceConfig, MissingElementsTakeTheirDefaults)
{
  // Just CoreIndex comes from this text. The two interface sections are missing, and their fields
  // get the fallback of the configure job, which for TargetIF is 1 and not the 0 of the default
  // record.
  Configure("<KestrelSettings><TargetDevice><CoreIndex>0x2</CoreIndex></TargetDevice></KestrelSettings>");
  EXPECT_EQ(Param(DEV_CONFIG_TARGET_IF), 1u);
  EXPECT_EQ(Param(DEV_CONFIG_HOST_IF), 1u);
  EXPECT_EQ(Param(DEV_CONFIG_CORE_INDEX), 2u);
  // Numbers with C prefixes; elements found below any child of the root.
  Configure("<Other><X><Y><DRPre>010</DRPre></Y></X><IRPre>12</IRPre><Speed>adaptive</Speed></Other>");
  // The leading zero makes 010 octal, 1 * 8 + 0 = 8, while 12 has no prefix and stays decimal. The
  // root is called Other here, so its name does not matter.
  EXPECT_EQ(Param(DEV_CONFIG_DR_PRE), 8u);
  EXPECT_EQ(Param(DEV_CONFIG_IR_PRE), 12u);
  EXPECT_EQ(Param(DEV_CONFIG_TIF_SPEED), 0u);  // a word that is no number gives 0
}

TEST_F(DeviceConfig, SpeedFieldsFollowEachOther)
{
  // The flag alone makes the device act as if connected, so speed changes go on to the probe
  // without a real connection.
  device->Connected.store(true);
  SetParam(DEV_CONFIG_TIF_SPEED, 4000000);
  EXPECT_EQ(TakeProbeCalls(), QStringList{"SetSpeed(4000)"});
  EXPECT_EQ(Param(DEV_CONFIG_USE_MAX_SPEED), 0u);
  EXPECT_EQ(Param(DEV_CONFIG_USE_ADAPTIVE), 0u);
  EXPECT_EQ(device->TIFSpeed.load(), 4000000u);  // read back from the probe
  EXPECT_TRUE(device->GetSettingsText().contains("<Speed>4000</Speed>"));

  // The flag puts 0xFFFF into the speed field, and the probe is given the same 65,535 as kHz,
  // without the division by 1,000 that a normal speed goes through. The text still divides and
  // says 65, so the adaptive setting survives in UseAdaptive alone.
  SetParam(DEV_CONFIG_USE_ADAPTIVE, 1);
  EXPECT_EQ(TakeProbeCalls(), QStringList{"SetSpeed(65535)"});
  EXPECT_EQ(Param(DEV_CONFIG_TIF_SPEED), 0xFFFFu);
  const QByteArray text = device->GetSettingsText();
  EXPECT_TRUE(text.contains("<Speed>65</Speed>"));
  EXPECT_TRUE(text.contains("<UseAdaptive>0x1</UseAdaptive>"));

  SetParam(DEV_CONFIG_USE_MAX_SPEED, 1);
  EXPECT_EQ(Param(DEV_CONFIG_TIF_SPEED), 0u);
  device->Connected.store(false);
  // This drops what the maximum speed sent to the probe, so that the last check sees just the
  // calls of Configure.
  TakeProbeCalls();
  Configure(text);
  EXPECT_EQ(Param(DEV_CONFIG_TIF_SPEED), 0xFFFFu);
  EXPECT_TRUE(TakeProbeCalls().filter("SetSpeed").isEmpty()) << "not connected: nothing goes to the probe";
}

TEST_F(DeviceConfig, RefusedIdentifiersAndTexts)
{
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* warning;
  };
  // The integer fields end at 16, so 17 is the first id refused. Id 18 is a text field and id 6 an
  // integer field, and each is refused by the other's setter. The Async setters refuse with -1
  // before a job is scheduled, while the first two rows reach the device thread and are refused
  // there.
  const Case cases[] = {
    {"integer id 17", [&] { SetParam(17, 1); }, "Unknown configuration parameter with ID 17"},
    {"text id 5", [&] { SetText(5, "x"); }, "Invalid configuration parameter"},
    {"async integer id 18", [&] { EXPECT_EQ(device->SetConfigParamAsync(DEV_CONFIG_HOST_NAME, 1), -1); },
     "Unknown configuration parameter with ID 18"},
    {"async text id 6", [&] { EXPECT_EQ(device->SetConfigParamAsync(DEV_CONFIG_TIF_SPEED, "4"), -1); },
     "Unknown configuration parameter with ID 6"},
    {"async null text",
     [&] { EXPECT_EQ(device->SetConfigParamAsync(DEV_CONFIG_HOST_NAME, static_cast<const char*>(nullptr)), -1); },
     "Invalid configuration parameter string value"},
    // An empty text travels as none, and the integer form refuses the id.
    {"async empty text",
     [&] {
       // The call itself succeeds because the job is scheduled. The refusal comes from the device
       // thread, so this row has to wait for the job before the warning can be delivered.
       EXPECT_EQ(device->SetConfigParamAsync(DEV_CONFIG_HOST_NAME, ""), 0);
       device->WaitForJobType(JT_SET_CONFIG_PARAM, false, 10000);
       DeliverAll();
     },
     "Unknown configuration parameter with ID 18"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray text = device->GetSettingsText();
    listener.Clear();
    c.act();
    DeliverAll();
    EXPECT_TRUE(listener.logTexts.contains(c.warning)) << listener.logTexts.join("|").toStdString();
    EXPECT_TRUE(ConfigEvents().isEmpty());
    EXPECT_EQ(device->GetSettingsText(), text);
    EXPECT_STREQ(device->Config.HostName, "192.168.1.1");
  }
}

// Clearing a text has its own job: the host name empties and is announced;
// an integer field cannot be cleared that way. The settings text follows the
// host name at once, set and cleared, with no integer field changed.
TEST_F(DeviceConfig, ClearingATextEmptiesIt)
{
  SetText(DEV_CONFIG_HOST_NAME, "probe.local");
  EXPECT_TRUE(device->GetSettingsText().contains("<HostName>probe.local</HostName>"))
    << device->GetSettingsText().constData();
  listener.Clear();
  EXPECT_EQ(device->ClearConfigTextAsync(DEV_CONFIG_HOST_NAME), 0);
  // Clearing travels as a job of this type too, so this is the type to wait for.
  device->WaitForJobType(JT_SET_CONFIG_PARAM, false, 10000);
  DeliverAll();
  EXPECT_STREQ(device->Config.HostName, "");
  EXPECT_EQ(ConfigEvents(), QStringList{"Param(18,0x0)"});
  EXPECT_TRUE(device->GetSettingsText().contains("<HostName/>")) << device->GetSettingsText().constData();

  listener.Clear();
  EXPECT_EQ(device->ClearConfigTextAsync(DEV_CONFIG_TIF_SPEED), -1);
  DeliverAll();
  EXPECT_TRUE(listener.logTexts.contains("Unknown configuration parameter with ID 6"));
  EXPECT_TRUE(ConfigEvents().isEmpty());
}

TEST_F(DeviceConfig, TextFieldsAndTheirEvents)
{
  SetText(DEV_CONFIG_SCRIPT_FILE, "/opt/probe/setup.kestrel");
  SetText(DEV_CONFIG_LOG_FILE, "/tmp/probe.log");
  EXPECT_STREQ(device->Config.ScriptFile, "/opt/probe/setup.kestrel");
  // The script path is just stored, while the log path is also passed on to the probe.
  EXPECT_EQ(TakeProbeCalls(), QStringList{"SetLogFile(/tmp/probe.log)"});
  EXPECT_EQ(ConfigEvents(), QStringList({"Param(20,0x0)", "Param(21,0x0)"}));
  EXPECT_EQ(device->GetSettingsText(), QByteArray(kDefaultText)) << "neither is part of the text";

  // Texts are cut to their fields.
  const QByteArray longPath(3000, 'p');
  SetText(DEV_CONFIG_SCRIPT_FILE, longPath.constData());
  EXPECT_EQ(std::strlen(device->Config.ScriptFile), 2047u);
  const QByteArray longHost(300, 'h');
  SetText(DEV_CONFIG_HOST_NAME, longHost.constData());
  EXPECT_EQ(std::strlen(device->Config.HostName), 255u);

  listener.Clear();
  // The name is found regardless of case. The lookup also fills DeviceInfo and announces the
  // device index before the name.
  SetText(DEV_CONFIG_DEVICE_NAME, "mk66 demo board");
  EXPECT_STREQ(device->Config.DeviceName, "MK66 Demo Board") << "the database's spelling";
  EXPECT_EQ(device->DeviceInfo.CoreFamily, 14u);
  EXPECT_STREQ(device->DeviceInfo.CoreName, "Cortex-M4");
  const U32 index = Param(DEV_CONFIG_DEVICE_INDEX);
  EXPECT_GE(index, 1u);
  EXPECT_EQ(ConfigEvents(), QStringList({QString("Param(0,0x%1)").arg(index, 0, 16), "Param(19,0x0)"}));
}

// The longest texts the field limits allow still fit and parse back.
TEST_F(DeviceConfig, TheLongestTextFitsItsBuffer)
{
  DEV_CONFIG c = kDefaultDevConfig;
  // 0xFFFFFFF0 prints as ten characters, the widest a hex field can be.
  for (U32 id = 0; id < kDevConfigIntCount; ++id)
    c.Params[id] = 0xFFFFFFF0;
  // XML can write these characters as entities, and one like &quot; takes six characters, so a
  // name of 255 could grow to 1,530.
  for (const char* worst : {"'", "&", "\"", "<"}) {
    SCOPED_TRACE(worst);
    // Just 255 bytes are filled. The byte after them has to stay zero, because the names are read
    // up to their terminator below.
    std::memset(c.HostName, *worst, 255);
    std::memset(c.DeviceName, *worst, 255);
    // The blank makes the name need quotes, which adds two more characters. In the round with '"'
    // the name already starts and ends with one, and none are added.
    c.DeviceName[100] = ' ';
    const QByteArray text = PrintSettingsText(c);
    EXPECT_LT(size_t(text.size()), kSettingsTextSize);
    CXmlDocument doc;
    doc.Parse(text.constData(), text.size());
    const CXmlNode root = doc.GetDocumentNode().GetFirstChild();
    ASSERT_FALSE(root.IsNull());
    EXPECT_EQ(root.FindNode("HostName", true).GetValue().toUtf8(), QByteArray(c.HostName));
    // A name already in double quotes is written as it is.
    const QByteArray name(c.DeviceName);
    EXPECT_EQ(root.FindNode("DeviceName", true).GetValue().toUtf8(), *worst == '"' ? name : '"' + name + '"');
  }
}

// Not connected, the configured byte order is both values; connected, the
// probe's answer wins. The simulated target is little-endian only.
TEST_F(DeviceConfig, ByteOrder)
{
  // The byte order that is really in use is announced before the field itself.
  SetParam(DEV_CONFIG_ENDIAN, 1);
  EXPECT_EQ(device->DataEndian.load(), 1u);
  EXPECT_EQ(device->InstEndian.load(), 1u);
  EXPECT_EQ(ConfigEvents(), QStringList({"Endian(1,1)", "Param(9,0x1)"}));
  EXPECT_TRUE(TakeProbeCalls().isEmpty());
  EXPECT_TRUE(device->GetSettingsText().contains("<Endian>0x1</Endian>"));

  listener.Clear();
  device->Connected.store(true);
  SetParam(DEV_CONFIG_ENDIAN, 1);
  // The probe refuses big-endian with -1. The field still keeps and announces the requested 1,
  // while DataEndian and InstEndian go to 0, so the record and the order in use can differ.
  EXPECT_EQ(TakeProbeCalls(), QStringList{"SetEndian(1)=-1"});
  EXPECT_EQ(device->DataEndian.load(), 0u);
  EXPECT_EQ(device->InstEndian.load(), 0u);
  EXPECT_EQ(ConfigEvents(), QStringList({"Endian(0,0)", "Param(9,0x1)"}));

  // No change, no event.
  listener.Clear();
  // Both orders are already 0, so there is no Endian event, but the field is announced as usual.
  SetParam(DEV_CONFIG_ENDIAN, 0);
  EXPECT_EQ(ConfigEvents(), QStringList({"Param(9,0x0)"}));
}

TEST_F(DeviceConfig, ResetConfigRestoresTheDefaultsWithoutEvents)
{
  SetParam(DEV_CONFIG_TARGET_IF, 1);
  SetText(DEV_CONFIG_HOST_NAME, "elsewhere");
  listener.Clear();
  // The reset is called directly and not run as a job. The delivery after it shows that nothing
  // was queued.
  EXPECT_EQ(device->ResetConfig(), 0);
  DeliverAll();
  EXPECT_EQ(device->GetSettingsText(), QByteArray(kDefaultText));
  // Comparing the whole record also covers the bytes behind the terminators, so nothing of
  // "elsewhere" may be left in the host name's field.
  EXPECT_EQ(std::memcmp(&device->Config, &kDefaultDevConfig, sizeof(DEV_CONFIG)), 0);
  EXPECT_TRUE(ConfigEvents().isEmpty());
}

}  // namespace
