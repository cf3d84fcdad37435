// The download on the simulated target: the read-back pieces by interface
// speed (the JT_READ_MEM jobs) and the cache they fill, a download the probe
// fails, the first program operation of each reset mode, an unknown
// break-at symbol, and a break-at symbol looked up by the run to it.
#include "tests/ui/mainwindow/DriverSessionFixture.h"

#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "device/DeviceConfig.h"
#include "device/DataCache.h"
#include "device/DeviceEventListener.h"
#include "tests/device/CallLog.h"
#include "tests/support/CrossTools.h"
#include "tests/support/ModalAnswer.h"
#include "ui/framework/MessageBox.h"

#include <QElapsedTimer>

#include <atomic>
#include <cstdio>

namespace {

class Download : public DriverSession {
protected:
  void Start(const QString& functions = QString())
  {
    LoadProject(Elf(), functions);
    m_out = Run({"Debug.Start"});
  }
  QStringList m_out;
};

struct PieceCase {
  U32 measuredHz;
  bool adaptive;
  std::vector<U64> sizes;  // of the JT_READ_MEM jobs, in order
};

// 40,000 bytes written to RAM as a memory download (mode 2, no reset after it).
TEST_F(Download, ReadBackPiecesFollowTheMeasuredSpeed)
{
  TARSUS_REQUIRE_FIRMWARE();
  Start();
  ASSERT_TRUE(CDevice::Instance()->Connected.load());
  const QString bin = QDir(m_dir.path()).filePath("ram.bin");
  {
    QFile file(bin);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(40000, '\x3C'));
  }
  const PieceCase cases[] = {
    {30000, false, {8000, 8000, 8000, 8000, 8000}},
    {400000, false, {32000, 8000}},
    {4000000, false, {40000}},
    {4000000, true, {16000, 16000, 8000}},
  };
  SYSVAR* speed = GetSysVar(VAR_TIF_SPEED);
  const I64 configured = SysVarGetValue(speed);
  for (const PieceCase& c : cases) {
    CDevice::Instance()->TIFSpeed.store(c.measuredHz);
    ASSERT_EQ(SysVarSetValue(speed, c.adaptive ? 0xFFFF : configured, false), 0);
    TakeJobs();
    m_window->SetBinLoadAddress(0x20000000);
    m_window->DownloadProgram(bin, QString(), static_cast<DOWNLOAD_MODES>(2));
    Run({});
    std::vector<U64> sizes;
    for (const JobSeen& j : JobsOf(TakeJobs(), JT_READ_MEM)) {
      sizes.push_back(j.a);
      EXPECT_EQ(j.b, c.sizes.size() == 1 ? 0u : c.sizes.front()) << "the transfer size at " << c.measuredHz;
    }
    EXPECT_EQ(sizes, c.sizes) << c.measuredHz << " Hz, adaptive " << c.adaptive;
  }
  ASSERT_EQ(SysVarSetValue(speed, configured, false), 0);
}

// The end of the download heard on the GUI thread, after the main window (the
// listener made first) handled it.
class EndOfDownloadHeard : public CDeviceEventListener {
public:
  void OnDeviceEndDownloadDone(const char*, DOWNLOAD_MODES) override { heard = true; }
  std::atomic<bool> heard{false};
};

// The first read-back piece waits on the device thread until the GUI has
// handled the download's completion, as when the thread is descheduled there:
// every piece is still read, and the cache holds the written bytes.
TEST_F(Download, TheReadBackOutlivesTheCompletionOfItsDownload)
{
  TARSUS_REQUIRE_FIRMWARE();
  Start();
  ASSERT_TRUE(CDevice::Instance()->Connected.load());
  const QByteArray written(40000, '\x5A');
  const QString bin = QDir(m_dir.path()).filePath("ram.bin");
  {
    QFile file(bin);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(written);
  }
  CDevice::Instance()->TIFSpeed.store(30000);
  EndOfDownloadHeard end;
  std::atomic<int> reads{0};
  CDevice::Instance()->SetJobRunHook([&](DEVICE_JOB* job, I64*) {
    if (job->Type == JT_READ_MEM && reads++ == 0) {
      QElapsedTimer guard;
      guard.start();
      while (!end.heard.load() && guard.elapsed() < 30000)
        QThread::usleep(200);
    }
    return false;
  });
  m_window->SetBinLoadAddress(0x20000000);
  m_window->DownloadProgram(bin, QString(), static_cast<DOWNLOAD_MODES>(2));
  Run({});
  CDevice::Instance()->SetJobRunHook(nullptr);
  EXPECT_TRUE(end.heard.load());
  EXPECT_EQ(reads.load(), 5) << "pieces of 8,000 bytes at 30 kHz";
  QByteArray cached(written.size(), '\0');
  EXPECT_EQ(DataCache_LoadByName(nullptr, 0x20000000, U32(cached.size()), reinterpret_cast<U8*>(cached.data()), nullptr), 0u);
  EXPECT_TRUE(cached == written);
}

struct FailureCase {
  int verify;
  bool dialog;
};

// The probe's end of the download fails with its program/erase error.
TEST_F(Download, AFailedDownloadIsReportedAndTheSessionGoesOn)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FailureCase cases[] = {{0, false}, {1, true}};
  for (const FailureCase& c : cases) {
    device_test::ProbeCallLog log;
    device_test::ProbeCallLog::Replace(&ProbeCalls::EndDownload, +[]() { return -3; });
    ASSERT_EQ(SysVarSetValue(GetSysVar(VAR_VERIFY_DOWNLOAD), c.verify, false), 0);
    Start("void AfterTargetDownload (void) { Util.Log (\"after-download\"); }\n");
    device_test::TakeCalls();
    EXPECT_TRUE(m_out.contains("Download failed: error during program/erase phase")) << m_out.join('\n').toStdString();
    EXPECT_EQ(m_out.contains("= BOX Download failed: "), c.dialog) << m_out.join('\n').toStdString();
    EXPECT_TRUE(m_out.contains("after-download")) << m_out.join('\n').toStdString();
    Run({"Debug.Stop"});
  }
}

// A script's TargetDownload that writes nothing: no download job of the
// program's own, and the road goes on to AfterTargetDownload and the run to main.
TEST_F(Download, AScriptsTargetDownloadReplacesTheDownloadAndTheRoadGoesOn)
{
  TARSUS_REQUIRE_FIRMWARE();
  ASSERT_EQ(SysVarSetValue(GetSysVar(VAR_RESET_MODE), RM_BREAK_AT_SYMBOL, false), 0);
  ASSERT_EQ(SysVarSetValueFromText(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL), "main", false), 0);
  TakeJobs();
  Start("void TargetDownload (void) { Util.Log (\"script-download\"); }\n"
        "void AfterTargetDownload (void) { Util.Log (\"after-download\"); }\n");
  const auto jobs = TakeJobs();
  const int download = int(m_out.indexOf("script-download"));
  EXPECT_GE(download, 0) << m_out.join('\n').toStdString();
  EXPECT_GT(m_out.indexOf("after-download"), download) << m_out.join('\n').toStdString();
  EXPECT_TRUE(JobsOf(jobs, JT_END_DOWNLOAD).empty());
  EXPECT_EQ(JobsOf(jobs, JT_RUN_TO).size(), 1u);
}

// The word at 4 of the vector table, which the first load segment begins with.
U64 ResetVector(const std::string& bin)
{
  FILE* f = std::fopen(bin.c_str(), "rb");
  unsigned char word[8] = {};
  const bool read = f && std::fread(word, 1, 8, f) == 8;
  if (f)
    std::fclose(f);
  EXPECT_TRUE(read) << bin;
  return (word[4] | word[5] << 8 | word[6] << 16 | U64(word[7]) << 24) & ~1ull;
}

struct ModeCase {
  int resetMode;
  const char* status;  // "halted" or "running"
  bool atMain;         // else at the reset vector's word; nothing for a running target
};

TEST_F(Download, TheFirstProgramOperationFollowsTheResetMode)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string elf = Elf().toStdString();
  const ModeCase cases[] = {{0, "halted", false}, {1, "halted", true}, {2, "running", false}};
  for (const ModeCase& c : cases) {
    ASSERT_EQ(SysVarSetValue(GetSysVar(VAR_RESET_MODE), c.resetMode, false), 0);
    ASSERT_EQ(SysVarSetValueFromText(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL), "main", false), 0);
    Start();
    ASSERT_FALSE(m_out.isEmpty());
    const QString status = m_out.last();
    EXPECT_TRUE(status.endsWith(c.status)) << c.resetMode << ": " << status.toStdString();
    if (std::string(c.status) == "halted") {
      const std::string pc = c.atMain ? tarsus::test::NmAddressText(elf, "main")
                                      : QString::asprintf("0x%08x", unsigned(ResetVector(Firmware("demo_mps2_soft_O0_d5", "bin")))).toStdString();
      EXPECT_TRUE(status.startsWith(QString::fromStdString("= STATUS pc=" + pc))) << c.resetMode << ": " << status.toStdString();
    }
    Run({"Debug.Stop"});
  }
}

TEST_F(Download, AnUnknownBreakSymbolIsToldAndTheProgramHaltsAtItsFirstInstruction)
{
  TARSUS_REQUIRE_FIRMWARE();
  ASSERT_EQ(SysVarSetValue(GetSysVar(VAR_RESET_MODE), RM_BREAK_AT_SYMBOL, false), 0);
  ASSERT_EQ(SysVarSetValueFromText(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL), "foo", false), 0);
  Start();
  EXPECT_TRUE(m_out.contains("= BOX Break at Symbol: Symbol foo is unknown. Program halts at first instruction."))
    << m_out.join('\n').toStdString();
  EXPECT_TRUE(m_out.last().endsWith("halted")) << m_out.last().toStdString();
  EXPECT_TRUE(m_out.last().startsWith(
    QString::asprintf("= STATUS pc=0x%08x", unsigned(ResetVector(Firmware("demo_mps2_soft_O0_d5", "bin"))))))
    << m_out.last().toStdString();
}

// A program opened while the target is disconnected leaves its break-at
// symbol to the first run to it (a name lookup builds the store's name
// index): the engine's address stays as it was through the open, and the
// start still halts at the symbol, whose address the engine then holds.
TEST_F(Download, TheBreakSymbolOfAProgramOpenedWhileDisconnectedIsLookedUpByTheRunToIt)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string elf = Elf().toStdString();
  const std::string main = tarsus::test::NmAddressText(elf, "main");
  ASSERT_FALSE(main.empty());
  ASSERT_EQ(SysVarSetValue(GetSysVar(VAR_RESET_MODE), RM_BREAK_AT_SYMBOL, false), 0);
  ASSERT_EQ(SysVarSetValueFromText(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL), "main", false), 0);
  CDevice* device = CDevice::Instance();
  const U32 marker = 0x12345678;
  device->SetConfigParamAsync(DEV_CONFIG_BREAK_AT_SYMBOL_ADDR, int(marker));
  Run({});
  ASSERT_EQ(device->GetConfigParam(DEV_CONFIG_BREAK_AT_SYMBOL_ADDR), marker);
  LoadProject(Elf());
  Run({});
  EXPECT_EQ(device->GetConfigParam(DEV_CONFIG_BREAK_AT_SYMBOL_ADDR), marker) << "looked up at the open";
  m_out = Run({"Debug.Start"});
  ASSERT_FALSE(m_out.isEmpty());
  EXPECT_TRUE(m_out.last().startsWith(QString::fromStdString("= STATUS pc=" + main))) << m_out.last().toStdString();
  EXPECT_TRUE(m_out.last().endsWith("halted")) << m_out.last().toStdString();
  EXPECT_EQ(QString::asprintf("0x%08x", device->GetConfigParam(DEV_CONFIG_BREAK_AT_SYMBOL_ADDR)).toStdString(), main);
}

}  // namespace
