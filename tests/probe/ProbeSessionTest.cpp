// Session, information, commands, device database and the test faults of
// the probe library.
#include "tests/probe/ProbeTestSupport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace tarsus::test {
namespace {

// Takes the probe library through a session: selecting, opening, choosing a device, connecting,
// losing the target and closing, with refusals along the way. The library reports text through
// plain function pointers, which carry no context, so the two callbacks append to this global list
// and Logged searches it; the Session fixture empties it and installs them before a test. Order
// matters: a connect needs an open probe and a chosen device. Faults are switched on in the
// simulator by call or by environment variable to reach the error paths.
std::vector<std::string> g_log;
void CollectLog(const char* text) { g_log.push_back(std::string("info: ") + text); }
void CollectError(const char* text) { g_log.push_back(std::string("error: ") + text); }

// Matches a part of one line, from the whole test so far: lines are not removed, so a text from an
// earlier step still counts.
bool Logged(const std::string& text)
{
  for (const std::string& line : g_log)
    if (line.find(text) != std::string::npos)
      return true;
  return false;
}

class Session : public ProbeTest {
 protected:
  void SetUp() override
  {
    ProbeTest::SetUp();
    g_log.clear();
    ZEZIDODUZA_EnableLog(CollectLog);
    ZEZIDODUZA_SetErrorOutHandler(CollectError);
  }
};

TEST_F(Session, IdentifiesLibraryAndProbe)
{
  EXPECT_GE(ZEZIDODUZA_GetDLLVersion(), 62006);
  char firmware[256];
  ZEZIDODUZA_GetFirmwareString(firmware, sizeof firmware);
  EXPECT_NE(std::strstr(firmware, "compiled"), nullptr) << firmware;
  // A text too long for the buffer is cut and still terminated: 8 bytes hold 7 characters and the
  // zero.
  char tiny[8];
  ZEZIDODUZA_GetFirmwareString(tiny, sizeof tiny);
  EXPECT_EQ(std::strlen(tiny), 7u);
  uint32_t sn = ZEZIDODUZA_GetSN();
  EXPECT_GT(sn, 0u);
  EXPECT_EQ(ZEZIDODUZA_EMU_SelectByUSBSN(sn), 0);
  EXPECT_LT(ZEZIDODUZA_EMU_SelectByUSBSN(sn + 1), 0);
  EXPECT_EQ(ZEZIDODUZA_SelectUSB(0), 0);
  EXPECT_EQ(ZEZIDODUZA_SelectIP("localhost", 0), 0);
  EXPECT_EQ(ZEZIDODUZA_SelectIP("probe.example.org", 0), 1);
  EXPECT_EQ(ZEZIDODUZA_SelectIP(nullptr, 0), 1);
}

TEST_F(Session, ExtensionFunctions)
{
  // GetpFunc hands out an untyped pointer, so the cast must name the function type that belongs to
  // the index; the compiler cannot catch a mismatch.
  auto bma = reinterpret_cast<KESTREL_FUNC_GET_BMA_MODE>(KESTREL_GetpFunc(KESTREL_FUNC_INDEX_GET_BMA_MODE));
  auto endian = reinterpret_cast<KESTREL_FUNC_GET_ENDIANNESS>(KESTREL_GetpFunc(KESTREL_FUNC_INDEX_GET_ENDIANNESS));
  ASSERT_NE(bma, nullptr);
  ASSERT_NE(endian, nullptr);
  EXPECT_EQ(bma(), 1);
  EXPECT_EQ(endian(), 0);
  EXPECT_EQ(KESTREL_GetpFunc(-1), nullptr);
  // The control panel's port: 0 until the probe is open.
  auto webPort = reinterpret_cast<KESTREL_FUNC_GET_WEB_PORT>(KESTREL_GetpFunc(KESTREL_FUNC_INDEX_GET_WEB_PORT));
  ASSERT_NE(webPort, nullptr);
  // 77 is a marker: the failing call must overwrite it with 0, not leave the caller's value
  // standing.
  KESTREL_WEB_PORT_INFO port{sizeof(KESTREL_WEB_PORT_INFO), 77};
  EXPECT_EQ(webPort(&port), -1);
  EXPECT_EQ(port.Port, 0u);
  ASSERT_EQ(ZEZIDODUZA_Open(), nullptr);
  EXPECT_EQ(webPort(&port), 0);
  EXPECT_GT(port.Port, 0u);
  KESTREL_WEB_PORT_INFO small{4, 0};
  EXPECT_EQ(webPort(&small), -1);
  EXPECT_EQ(webPort(nullptr), -1);
  // Capabilities: SWO and the instruction statistics.
  EXPECT_EQ(ZEZIDODUZA_EMU_HasCapEx(KESTREL_EMU_CAP_EX_SWO), 1);
  EXPECT_EQ(ZEZIDODUZA_EMU_HasCapEx(1), 0);
}

TEST_F(Session, DeviceDatabase)
{
  // Index -1 with no struct asks for the number of entries; valid indices are 0 to count - 1.
  int count = ZEZIDODUZA_DEVICE_GetInfo(-1, nullptr);
  ASSERT_GE(count, 6);
  KESTREL_DEVICE_INFO info{};
  info.SizeOfStruct = sizeof info;
  ASSERT_EQ(ZEZIDODUZA_DEVICE_GetInfo(0, &info), 0);
  EXPECT_EQ(info.Core, 0u) << "index 0 is no real device";

  int mk66 = ZEZIDODUZA_DEVICE_GetIndex("MK66FN2M0XXX18");
  ASSERT_GE(mk66, 1);
  EXPECT_EQ(ZEZIDODUZA_DEVICE_GetIndex("mk66fn2m0xxx18"), mk66);
  // Cleared and given its size again before a query, so no field can pass on a value from the
  // previous one.
  info = KESTREL_DEVICE_INFO{};
  info.SizeOfStruct = sizeof info;
  ASSERT_EQ(ZEZIDODUZA_DEVICE_GetInfo(mk66, &info), 0);
  EXPECT_STREQ(info.sName, "MK66FN2M0XXX18");
  EXPECT_EQ(info.FlashAddr, 0u);
  EXPECT_EQ(info.FlashSize, 0x200000u);
  EXPECT_EQ(info.RAMAddr, 0x1FFF0000u);
  uint64_t ramAsU64;
  // Pins the layout as well: 8 bytes at offset 24, read as one number, must equal RAMAddr, so the
  // upper half has to be zero.
  std::memcpy(&ramAsU64, reinterpret_cast<const uint8_t*>(&info) + 24, 8);
  EXPECT_EQ(ramAsU64, 0x1FFF0000u);
  EXPECT_EQ(info.Core >> 24, 14u);
  char core[64];
  ZEZIDODUZA_Core2CoreName(info.Core, core, sizeof core);
  EXPECT_STREQ(core, "Cortex-M4");

  // Every core the simulation offers, an STM32F4 with flash at 0x08000000,
  // and QEMU's mps2-an386 map.
  std::vector<std::string> cores;
  bool stm32f4 = false, mps2 = false;
  for (int i = 1; i < count; ++i) {
    info = KESTREL_DEVICE_INFO{};
    info.SizeOfStruct = sizeof info;
    ASSERT_EQ(ZEZIDODUZA_DEVICE_GetInfo(i, &info), 0);
    ASSERT_NE(info.sName, nullptr);
    // The way back from name to index must give the same entry, so two devices may not share a
    // name: a lookup gives one index and the other entry would fail.
    EXPECT_EQ(ZEZIDODUZA_DEVICE_GetIndex(info.sName), i);
    EXPECT_EQ(info.Core >> 24, 14u) << info.sName;
    ZEZIDODUZA_Core2CoreName(info.Core, core, sizeof core);
    cores.push_back(core);
    stm32f4 |= std::string(info.sName).rfind("STM32F4", 0) == 0 && info.FlashAddr == 0x08000000u;
    mps2 |= std::string(info.sName) == "MPS2-AN386" && info.FlashAddr == 0 && info.RAMAddr == 0x20000000u;
  }
  for (const char* want : {"Cortex-M0+", "Cortex-M3", "Cortex-M4", "Cortex-M7", "Cortex-M33"})
    EXPECT_NE(std::find(cores.begin(), cores.end(), want), cores.end()) << want;
  EXPECT_TRUE(stm32f4);
  EXPECT_TRUE(mps2);

  EXPECT_LT(ZEZIDODUZA_DEVICE_GetIndex("NoSuchDevice"), 0);
  EXPECT_LT(ZEZIDODUZA_DEVICE_GetIndex(""), 0);
  EXPECT_LT(ZEZIDODUZA_DEVICE_GetIndex(nullptr), 0);
  EXPECT_LT(ZEZIDODUZA_DEVICE_GetInfo(count, &info), 0);
  EXPECT_LT(ZEZIDODUZA_DEVICE_GetInfo(mk66, nullptr), 0);
  info.SizeOfStruct = 100;  // too small for the core field
  EXPECT_LT(ZEZIDODUZA_DEVICE_GetInfo(mk66, &info), 0);
  // An unknown core must write an empty text; the buffer still holds a name from the loop.
  ZEZIDODUZA_Core2CoreName(0x12345678, core, sizeof core);
  EXPECT_STREQ(core, "");
}

struct CommandCase {
  const char* command;
  bool ok;
};

// Stands apart from Session, so its tests do not collect log lines; a case runs against a probe
// that is open but has no connection.
class Commands : public ProbeTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Commands, AnswerWithAnErrorTextOnlyOnFailure)
{
  ASSERT_EQ(ZEZIDODUZA_Open(), nullptr);
  char answer[2049];
  // Filled so that an empty answer can come only from the library writing a terminator.
  std::memset(answer, 'x', sizeof answer);
  int result = ZEZIDODUZA_ExecCommand(GetParam().command, answer, sizeof answer);
  if (GetParam().ok) {
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(answer, "");
  } else {
    EXPECT_NE(result, 0);
    EXPECT_GT(std::strlen(answer), 0u);
  }
}

// Accepted and refused forms of a command stand together where both are tested. Upper and lower
// case and blanks around the equals sign do not matter for `device`, as the second case shows; an
// empty value is refused there, and so is an empty command.
INSTANTIATE_TEST_SUITE_P(Texts, Commands, ::testing::Values(
  CommandCase{"device=MK66FN2M0XXX18", true},
  CommandCase{"DEVICE = stm32f407vg", true},
  CommandCase{"device=NoSuchChip", false},
  CommandCase{"device=", false},
  CommandCase{"HideDeviceSelection=1", true},
  CommandCase{"HideDeviceSelection=0", true},
  CommandCase{"HideDeviceSelection=2", false},
  CommandCase{"ScriptFile=/nonexistent/script.kestrel", false},
  CommandCase{"ScriptFile=", false},
  CommandCase{"SetQMXAddr 0x20000400", true},
  CommandCase{"SetQMXAddr nowhere", false},
  CommandCase{"SetQMXSearchRanges 0x20000000 0x1000, 0x1FFF0000 0x100", true},
  CommandCase{"SetQMXSearchRanges 0x20000000", false},
  CommandCase{"ReadIntoTraceCache 0x0 0x100", true},
  CommandCase{"TraceSampleAdjust TD = 1000", true},
  CommandCase{"TraceSampleAdjust TD0 = 1 TD1 = 2 TD2 = 3 TD3 = 4", true},
  CommandCase{"TraceSampleAdjust XY = 1", false},
  CommandCase{"SelectTraceSource=1", true},
  CommandCase{"TRACE_SetEnableTimestamps=0", true},
  CommandCase{"SupplyPower=1", true},
  CommandCase{"SupplyPower=on", false},
  CommandCase{"Frobnicate 1", false},
  CommandCase{"", false}),
  [](const ::testing::TestParamInfo<CommandCase>& info) {
    // The index keeps names unique where the text is cut or reduced to underscores: "device="
    // becomes 3_device_, and the empty command just 22_.
    std::string name = std::to_string(info.index) + "_";
    // GoogleTest takes letters, digits and underscores in these names. The limit of 40 counts the
    // index prefix too, and the cast keeps isalnum defined for negative char values.
    for (const char* c = info.param.command; *c && name.size() < 40; ++c)
      name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
  });

TEST_F(Session, CommandArgumentsAreChecked)
{
  ASSERT_EQ(ZEZIDODUZA_Open(), nullptr);
  // An answer buffer is optional: without one the result alone tells success from failure.
  EXPECT_NE(ZEZIDODUZA_ExecCommand(nullptr, nullptr, 0), 0);
  EXPECT_NE(ZEZIDODUZA_ExecCommand("Frobnicate", nullptr, 0), 0);
  EXPECT_EQ(ZEZIDODUZA_ExecCommand("device=MK66FN2M0XXX18", nullptr, 0), 0);
  char small[8];
  EXPECT_NE(ZEZIDODUZA_ExecCommand("device=NoSuchChip", small, sizeof small), 0);
  EXPECT_EQ(std::strlen(small), 7u);
  // A script file that exists is accepted.
  std::string path = ::testing::TempDir() + "/probe_script.kestrel";
  // The temporary stream is destroyed at the end of the statement, so the file is written and
  // closed before the command looks for it.
  std::ofstream(path) << "// nothing\n";
  char answer[256];
  EXPECT_EQ(ZEZIDODUZA_ExecCommand(("ScriptFile=" + path).c_str(), answer, sizeof answer), 0) << answer;
}

// Walks through the states in order: closed, open without a device, connected, closed again.
// IsHalted answers with a negative value where there is no connection, which keeps that apart from
// a yes or no.
TEST_F(Session, ConnectNeedsAnOpenProbeAndADevice)
{
  EXPECT_NE(ZEZIDODUZA_Connect(), 0);
  EXPECT_TRUE(Logged("not open"));
  EXPECT_FALSE(ZEZIDODUZA_IsOpen());
  ASSERT_EQ(ZEZIDODUZA_Open(), nullptr);
  EXPECT_TRUE(ZEZIDODUZA_IsOpen());
  EXPECT_NE(ZEZIDODUZA_Connect(), 0);
  EXPECT_TRUE(Logged("no target device"));
  EXPECT_FALSE(ZEZIDODUZA_IsConnected());
  EXPECT_LT(ZEZIDODUZA_IsHalted(), 0);
  char answer[256];
  ASSERT_EQ(ZEZIDODUZA_ExecCommand("device=MK66FN2M0XXX18", answer, sizeof answer), 0);
  ASSERT_EQ(ZEZIDODUZA_Connect(), 0);
  EXPECT_TRUE(ZEZIDODUZA_IsConnected());
  EXPECT_TRUE(Logged("info: Connected to MK66FN2M0XXX18"));
  // Another device cannot be chosen while connected.
  EXPECT_NE(ZEZIDODUZA_ExecCommand("device=STM32F407VG", answer, sizeof answer), 0);
  ZEZIDODUZA_Close();
  EXPECT_FALSE(ZEZIDODUZA_IsConnected());
  EXPECT_FALSE(ZEZIDODUZA_IsOpen());
  EXPECT_LT(ZEZIDODUZA_IsHalted(), 0);
}

// Memory belongs to the simulated target, not the session: close and reopen must keep the word,
// and connecting must not clear it.
TEST_F(Session, TargetSurvivesCloseAndReopen)
{
  Connect("MK66FN2M0XXX18");
  ASSERT_EQ(ZEZIDODUZA_WriteU32(0x20000100, 0xCAFEF00D), 0);
  ZEZIDODUZA_Close();
  Connect("MK66FN2M0XXX18");
  EXPECT_EQ(Word(0x20000100), 0xCAFEF00Du);
}

TEST_F(Session, SpeedAndInterface)
{
  Connect("MK66FN2M0XXX18");
  ZEZIDODUZA_SetSpeed(4000);
  EXPECT_EQ(ZEZIDODUZA_GetSpeed(), 4000);
  ZEZIDODUZA_SetSpeed(0xFFFF);
  EXPECT_EQ(ZEZIDODUZA_GetSpeed(), 0xFFFF);
  // 0 is not stored as it stands, unlike the two values above: a positive speed comes back.
  ZEZIDODUZA_SetSpeed(0);
  EXPECT_GT(ZEZIDODUZA_GetSpeed(), 0);
  EXPECT_EQ(ZEZIDODUZA_TIF_Select(KESTREL_TIF_SWD), 0);
  EXPECT_NE(ZEZIDODUZA_TIF_Select(42), 0);
  EXPECT_EQ(ZEZIDODUZA_SetEndian(0), 0);
  EXPECT_NE(ZEZIDODUZA_SetEndian(1), 0);  // our cores are little-endian only
}

// Goes through the faults in the order a session meets them: the open, the first connect, then a
// target lost while connected. The last part restarts and makes the connect fail for good.
TEST_F(Session, FaultsForTheErrorPaths)
{
  KESTREL_SIM_SetFaults(KESTREL_SIM_FAIL_OPEN);
  const char* error = ZEZIDODUZA_Open();
  ASSERT_NE(error, nullptr);
  EXPECT_GT(std::strlen(error), 0u);

  KESTREL_SIM_SetFaults(KESTREL_SIM_FAIL_CONNECT_ONCE);
  ASSERT_EQ(ZEZIDODUZA_Open(), nullptr);
  char answer[256];
  ASSERT_EQ(ZEZIDODUZA_ExecCommand("device=MK66FN2M0XXX18", answer, sizeof answer), 0);
  EXPECT_NE(ZEZIDODUZA_Connect(), 0);
  EXPECT_FALSE(ZEZIDODUZA_IsConnected());
  // The fault is used up by the first attempt; the same session can connect without opening again.
  EXPECT_EQ(ZEZIDODUZA_Connect(), 0);
  EXPECT_TRUE(ZEZIDODUZA_IsConnected());

  // After the loss, memory access, run control and register reads must report failure, whichever
  // of them a caller tries first.
  KESTREL_SIM_LoseConnection();
  EXPECT_LT(ZEZIDODUZA_IsHalted(), 0);
  EXPECT_FALSE(ZEZIDODUZA_IsConnected());
  uint32_t value;
  EXPECT_LT(ZEZIDODUZA_ReadMemU32(0x20000000, 1, &value, nullptr), 0);
  EXPECT_NE(ZEZIDODUZA_Halt(), 0);
  uint64_t reg;
  EXPECT_NE(KESTREL_ReadRegByIndex(KREG_PC, &reg), 0);

  KESTREL_SIM_Restart();
  KESTREL_SIM_SetFaults(KESTREL_SIM_FAIL_CONNECT);
  ASSERT_EQ(ZEZIDODUZA_Open(), nullptr);
  ASSERT_EQ(ZEZIDODUZA_ExecCommand("device=MK66FN2M0XXX18", answer, sizeof answer), 0);
  EXPECT_NE(ZEZIDODUZA_Connect(), 0);
  EXPECT_NE(ZEZIDODUZA_Connect(), 0);
}

TEST_F(Session, FaultsFromTheEnvironment)
{
  ::setenv("KESTREL_SIM_FAULTS", "lose-after-ms=0", 1);
  // The variable is removed right after the open but still takes effect below, so the library has
  // read it by then. Removing it keeps it from other tests in the process.
  ASSERT_EQ(ZEZIDODUZA_Open(), nullptr);
  ::unsetenv("KESTREL_SIM_FAULTS");
  char answer[256];
  ASSERT_EQ(ZEZIDODUZA_ExecCommand("device=MK66FN2M0XXX18", answer, sizeof answer), 0);
  // Even at 0 ms the connect itself succeeds; the loss shows at the next call.
  EXPECT_EQ(ZEZIDODUZA_Connect(), 0);
  EXPECT_LT(ZEZIDODUZA_IsHalted(), 0);
  EXPECT_FALSE(ZEZIDODUZA_IsConnected());

  KESTREL_SIM_Restart();
  ::setenv("KESTREL_SIM_FAULTS", "open", 1);
  EXPECT_NE(ZEZIDODUZA_Open(), nullptr);
  ::unsetenv("KESTREL_SIM_FAULTS");
}

TEST_F(Session, LogFileReceivesTheTexts)
{
  std::string path = ::testing::TempDir() + "/probe_log.txt";
  // A log left by an earlier run could hold the searched text and let the test pass without a new
  // line.
  std::remove(path.c_str());
  ZEZIDODUZA_SetLogFile(path.c_str());
  Connect("MK66FN2M0XXX18");
  ZEZIDODUZA_SetLogFile(nullptr);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Connected to MK66FN2M0XXX18"), std::string::npos) << text;
}

// Every exported function with a bad pointer or size answers with its
// failure value instead of crashing, connected or not.
TEST_F(Session, BadArgumentsGiveTheFailureValue)
{
  for (bool connected : {false, true}) {
    SCOPED_TRACE(connected ? "connected" : "not connected");
    if (connected)
      Connect("MK66FN2M0XXX18");
    // An entry yields true when its call gave the failure value, which differs by function:
    // negative for the reads and writes, nonzero for the two Clr calls, 0 for SetBPEx, where a
    // handle is nonzero, and 0 or less for MeasureCPUSpeedEx. A new entry must test the value of
    // its own function.
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"ReadMemU8", [] { return ZEZIDODUZA_ReadMemU8(0x20000000, 4, nullptr, nullptr) < 0; }},
      {"ReadMemU16", [] { return ZEZIDODUZA_ReadMemU16(0x20000000, 4, nullptr, nullptr) < 0; }},
      {"ReadMemU32", [] { return ZEZIDODUZA_ReadMemU32(0x20000000, 4, nullptr, nullptr) < 0; }},
      {"ReadMemU64", [] { return ZEZIDODUZA_ReadMemU64(0x20000000, 4, nullptr, nullptr) < 0; }},
      {"ReadMemEx", [] { return ZEZIDODUZA_ReadMemEx(0x20000000, 4, nullptr, 0) < 0; }},
      {"ReadMemEx width", [] { uint8_t b[4]; return ZEZIDODUZA_ReadMemEx(0x20000000, 4, b, 3) < 0; }},
      {"ReadMem", [] { return ZEZIDODUZA_ReadMem(0x20000000, 4, nullptr) < 0; }},
      {"ReadMemZonedEx", [] { return KESTREL_ReadMemZonedEx(0x20000000, 4, nullptr, 0, "Default") < 0; }},
      {"ReadMemZonedEx zone", [] { uint8_t b[4]; return KESTREL_ReadMemZonedEx(0x20000000, 4, b, 0, nullptr) < 0; }},
      {"ReadMemZonedU16", [] { return KESTREL_ReadMemZonedU16(0x20000000, 2, nullptr, nullptr, "Default") < 0; }},
      {"ReadMemZonedU32", [] { return KESTREL_ReadMemZonedU32(0x20000000, 1, nullptr, nullptr, "Default") < 0; }},
      {"WriteMemEx", [] { return ZEZIDODUZA_WriteMemEx(0x20000000, 4, nullptr, 0) < 0; }},
      {"WriteMem", [] { return ZEZIDODUZA_WriteMem(0x20000000, 4, nullptr) < 0; }},
      {"WriteMemZonedEx", [] { return KESTREL_WriteMemZonedEx(0x20000000, 4, nullptr, 0, "Default") < 0; }},
      {"WriteZonedU32 zone", [] { return KESTREL_WriteZonedU32(0x20000000, 1, "NoZone") < 0; }},
      {"SetDataEvent", [] { uint32_t h; return ZEZIDODUZA_SetDataEvent(nullptr, &h) < 0; }},
      {"SetDataEvent handle", [] {
         KESTREL_DATA_EVENT e{};
         e.SizeOfStruct = sizeof e;
         return ZEZIDODUZA_SetDataEvent(&e, nullptr) < 0;
       }},
      {"SetDataEvent size", [] {
         // Here the size stays 0 from the braces while the handle is good, the reverse of the
         // entry before.
         KESTREL_DATA_EVENT e{};
         uint32_t h;
         return ZEZIDODUZA_SetDataEvent(&e, &h) < 0;
       }},
      {"GetWPInfoEx", [] { return ZEZIDODUZA_GetWPInfoEx(0, nullptr) < 0; }},
      {"GetBPInfoEx", [] { return ZEZIDODUZA_GetBPInfoEx(-1, nullptr) < 0; }},
      {"GetBPInfoEx size", [] {
         KESTREL_BP_INFO i{};
         return ZEZIDODUZA_GetBPInfoEx(-1, &i) < 0;
       }},
      {"ReadRegByIndex", [] { return KESTREL_ReadRegByIndex(KREG_PC, nullptr) < 0; }},
      {"ReadRegByIndex index", [] { uint64_t v; return KESTREL_ReadRegByIndex(KREG_COUNT, &v) < 0; }},
      {"ReadRegsByIndex", [] { uint64_t v; uint8_t s; return KESTREL_ReadRegsByIndex(nullptr, 1, &v, &s) < 0; }},
      {"ReadCPRegByName", [] { uint64_t v; return KESTREL_ReadCPRegByName(nullptr, &v) < 0; }},
      {"ReadCPRegByName name", [] { uint64_t v; return KESTREL_ReadCPRegByName("NOSUCHREG", &v) < 0; }},
      {"WriteCPRegByName", [] { return KESTREL_WriteCPRegByName(nullptr, 0) < 0; }},
      {"ClrBPEx", [] { return ZEZIDODUZA_ClrBPEx(12345) != 0; }},
      {"ClrDataEvent", [] { return ZEZIDODUZA_ClrDataEvent(12345) != 0; }},
      {"SetBPEx unmapped", [] { return ZEZIDODUZA_SetBPEx(0x30000000, KESTREL_BP_TYPE_SOFT) == 0; }},
      {"MeasureCPUSpeedEx", [] { return ZEZIDODUZA_MeasureCPUSpeedEx(0x30000000, 1, 1) <= 0; }},
    };
    for (const auto& [name, call] : calls)
      EXPECT_TRUE(call()) << name;
    // These two return nothing to compare; coming back without a crash is the check.
    ZEZIDODUZA_GetFirmwareString(nullptr, 10);
    ZEZIDODUZA_Core2CoreName(KESTREL_CORE_CORTEX_M4, nullptr, 10);
  }
}

}  // namespace
}  // namespace tarsus::test
