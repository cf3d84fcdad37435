// The data graph's sampling: which expressions are admitted on the
// simulated target (the ranges against nm, the start request as the device
// thread gets it, the messages of the refused ones, a register local found
// by llvm-dwarfdump), and without a target the periods, the sample times of
// a ring that has wrapped, and records turned into plot samples.
#include "core/ErrorTable.h"
#include "core/PrefValues.h"
#include "device/DeviceJobLayouts.h"
#include "probe/include/Kestrel.h"
#include "symbols/store/ElfApi.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/device/TargetSession.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/TestPrefs.h"
#include "commands/SysVars.h"
#include "ui/graphs/DataGraphModels.h"
#include "ui/graphs/HssSampleBuffer.h"
#include "ui/graphs/model/GraphSet.h"
#include "values/CallStack.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <map>
#include <mutex>
#include <sstream>

namespace tarsus::test::dgmodels {

const char kSamplingProgram[] = "demo_systick_O0_d5";
const char kSamplingDevice[] = "MK66FN2M0XXX18";
const char kOptimisedProgram[] = "demo_O2_d5";

// A JT_START_HSS job as the device thread got it.
struct StartRequest {
  U32 count = 0;
  std::vector<U32> pairs;
  U32 period = 0;
  U32 flags = 0;
};

// nm's start and end (start + size) of a global.
struct NmPlace {
  U32 start = 0;
  U32 end = 0;
};

// nm runs once per program.
NmPlace NmPlaceOf(const std::string& elf, const std::string& name)
{
  static std::map<std::string, std::map<std::string, NmPlace>> programs;
  std::map<std::string, NmPlace>& places = programs[elf];
  if (places.empty()) {
    for (const NmSymbol& symbol : Nm(elf)) {
      if (symbol.hasSize)
        places[symbol.name] = {U32(symbol.addr), U32(symbol.addr + symbol.size)};
    }
  }
  const auto it = places.find(name);
  if (it == places.end()) {
    ADD_FAILURE() << "nm has no sized symbol " << name;
    return {};
  }
  return it->second;
}

// The first parameter of a function that llvm-dwarfdump puts in a register
// at the function's first instruction.
struct RegisterParameter {
  U32 entry = 0;
  std::string name;
};

RegisterParameter FindRegisterParameter(const std::string& elf, const std::string& function)
{
  const std::string dump = RunCrossTool("llvm-dwarfdump", {"--debug-info", "--name=" + function, "-c", elf});
  const QString text = QString::fromStdString(dump);
  RegisterParameter found;
  const QRegularExpressionMatch low = QRegularExpression(R"(DW_AT_low_pc\s+\((0x[0-9a-f]+)\))").match(text);
  if (!low.hasMatch())
    return found;
  const QString entry = low.captured(1);
  const int definition = low.capturedStart();
  // The parameter entries after the definition, each with its name and the
  // location list entry that starts at the function's entry.
  const QRegularExpression parameter(
      R"re(DW_TAG_formal_parameter\s+DW_AT_name\s+\("([A-Za-z_]\w*)"\)([\s\S]*?)(?:\n\n|$))re");
  for (auto it = parameter.globalMatch(text, definition); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const QRegularExpression atEntry("\\[" + QRegularExpression::escape(entry) + R"(,\s*0x[0-9a-f]+\):\s+DW_OP_reg\d)");
    if (atEntry.match(match.captured(2)).hasMatch()) {
      found.entry = U32(entry.toUInt(nullptr, 16));
      found.name = match.captured(1).toStdString();
      return found;
    }
  }
  return found;
}

// The simulated target, halted where a case wants; the start and stop
// requests of sampling answered by a hook instead of the probe, so that the
// target itself never samples.
class DataGraphAdmission : public device_test::TargetTest {
protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ERR_Init();
    BindFreshSysVars();
  }

  void HaltAt(U32 address)
  {
    const int halts = events.Count("HaltDone(");
    ASSERT_EQ(device->RunToAsync(address), 0u);
    device_test::DeliverUntil([&] { return events.Count("HaltDone(") > halts; });
    ASSERT_EQ(Pc(), address);
  }

  void AnswerSamplingJobs()
  {
    device->SetJobRunHook([this](DEVICE_JOB* job, I64* result) {
      if (job->Type != JT_START_HSS && job->Type != JT_STOP_HSS)
        return false;
      std::lock_guard<std::mutex> guard(m_lock);
      if (job->Type == JT_STOP_HSS) {
        ++m_stops;
      } else {
        JobFields<JT_START_HSS> fields;
        fields.Unpack(job);
        StartRequest request;
        request.count = fields.count;
        request.pairs.assign(fields.ranges, fields.ranges + 2 * size_t(fields.count));
        request.period = fields.period;
        request.flags = fields.flags;
        m_starts.push_back(request);
      }
      *result = 0;
      return true;
    });
  }
  std::vector<StartRequest> Starts()
  {
    device_test::DeliverAll();
    std::lock_guard<std::mutex> guard(m_lock);
    return m_starts;
  }
  int Stops()
  {
    device_test::DeliverAll();
    std::lock_guard<std::mutex> guard(m_lock);
    return m_stops;
  }
  static void SetHssSpeed(I64 hz) { ASSERT_EQ(SysVarSetValue(GetSysVar(VAR_HSS_SPEED), hz, false), 0); }

  CGraphSet graphs;
  CHSSBuffer buffer;
  CDataGraphSetupDataModel setup{nullptr, &graphs, &buffer};
  MessageCapture messages;

private:
  std::mutex m_lock;
  std::vector<StartRequest> m_starts;
  int m_stops = 0;
};

struct AdmissionCase {
  QStringList texts;
  int added;
  QStringList codes;  // the message codes logged, in order
};

// One session for every case: each adds to what the cases before it added.
TEST_F(DataGraphAdmission, ScalarsInMemoryAreAdmittedAndSampledAsMergedRanges)
{
  ASSERT_NO_FATAL_FAILURE(Start(kSamplingProgram, kSamplingDevice, KESTREL_CORE_CORTEX_M4));
  ASSERT_NO_FATAL_FAILURE(HaltAt(Sym("idle_step")));
  AnswerSamplingJobs();
  const NmPlace wave = NmPlaceOf(elf, "g_wave");
  const NmPlace phase = NmPlaceOf(elf, "g_wave_phase");
  const NmPlace even = NmPlaceOf(elf, "g_it_even");
  const NmPlace odd = NmPlaceOf(elf, "g_it_odd");
  // Neighbours, or the merged ranges below could not be single pairs.
  ASSERT_EQ(wave.end, phase.start);
  ASSERT_EQ(std::min(even.end, odd.end), std::max(even.start, odd.start));

  // Nothing graphed: nothing to sample.
  EXPECT_FALSE(setup.StartSampling());
  const AdmissionCase cases[] = {
      {{"g_wave", "g_wave_phase"}, 2, {}},
      {{"g_wave"}, 0, {}},
      {{"g_it_even", "g_it_odd"}, 2, {}},
      {{"g_point", "g_array", "main", "g_tick + 1", "g_tick"}, 1, {"4082", "4082", "4082", "4084"}},
  };
  const QRegularExpression refusal(R"re(^Warning \((\d+)\): expression "(.*)" cannot)re");
  for (const AdmissionCase& c : cases) {
    SCOPED_TRACE(c.texts.join(", ").toStdString());
    messages.Clear();
    EXPECT_EQ(setup.AddItems(c.texts), c.added);
    QStringList codes;
    for (const QString& text : messages.Texts()) {
      const QRegularExpressionMatch match = refusal.match(text);
      if (match.hasMatch())
        codes << match.captured(1);
    }
    EXPECT_EQ(codes, c.codes) << messages.Texts().join("\n").toStdString();
  }
  EXPECT_EQ(setup.GetItemTexts(), QStringList({"g_wave", "g_wave_phase", "g_it_even", "g_it_odd", "g_tick"}));
  EXPECT_TRUE(messages.Texts().contains(
      "Warning (4082): expression \"main\" cannot be graphed: the expression does not evaluate to a base type of size "
      "<= 8 bytes."))
      << messages.Texts().join("\n").toStdString();

  // The ranges in ascending order, neighbours joined.
  const NmPlace tick = NmPlaceOf(elf, "g_tick");
  std::vector<std::pair<U32, U32>> expected = {
      {wave.start, phase.end}, {std::min(even.start, odd.start), std::max(even.end, odd.end)}, {tick.start, tick.end}};
  std::sort(expected.begin(), expected.end());
  std::vector<std::pair<U32, U32>> merged;
  for (const CAddrRange& range : setup.GetAddrRanges())
    merged.push_back({range.start, U32(range.GetEnd())});
  EXPECT_EQ(merged, expected);
  buffer.ResetLayout(setup.GetAddrRanges());
  EXPECT_EQ(buffer.GetRecordSize(), 8u + 3u + 8u + 4u);
  CHSSBuffer waveOnly;
  waveOnly.ResetLayout({CAddrRange(wave.start, phase.end - wave.start)});
  EXPECT_EQ(waveOnly.GetRecordSize(), 11u);

  // The start request: the pairs, the period by VAR_HSS_SPEED, flags 1.
  ASSERT_EQ(GetPrefValue(VAR_HSS_SPEED), 1000);
  EXPECT_TRUE(setup.StartSampling());
  SetHssSpeed(0);
  EXPECT_TRUE(setup.StartSampling());
  SetHssSpeed(1000);
  ASSERT_TRUE(device_test::DeliverUntil([&] { return Starts().size() == 2; }));
  std::vector<U32> pairs;
  for (const auto& pair : expected) {
    pairs.push_back(pair.first);
    pairs.push_back(pair.second);
  }
  const std::vector<StartRequest> starts = Starts();
  const U32 periods[] = {1000, 1};
  for (size_t i = 0; i < starts.size(); ++i) {
    EXPECT_EQ(starts[i].count, 3u) << i;
    EXPECT_EQ(starts[i].pairs, pairs) << i;
    EXPECT_EQ(starts[i].period, periods[i]) << i;
    EXPECT_EQ(starts[i].flags, 1u) << i;
  }
  setup.StopSampling();
  ASSERT_TRUE(device_test::DeliverUntil([&] { return Stops() == 1; }));

  // Words of RAM apart from each other: more ranges than a request holds.
  QStringList words;
  for (U32 i = 0; i < CDataGraphSetupDataModel::kMaxRanges + 1 - 3; ++i)
    words << QString("*(int*)0x%1").arg(0x20010000u + 8 * i, 0, 16);
  EXPECT_EQ(setup.AddItems(words), words.size());
  ASSERT_EQ(setup.GetAddrRanges().size(), CDataGraphSetupDataModel::kMaxRanges + 1);
  messages.Clear();
  EXPECT_FALSE(setup.StartSampling());
  EXPECT_EQ(messages.Texts(), QStringList{"Data Graph: 257 address ranges, at most 256 can be sampled"});
  EXPECT_EQ(Starts().size(), 2u);
}

// A parameter that lives in a register where the target halted.
TEST_F(DataGraphAdmission, ARegisterLocalIsRefused)
{
  const FirmwareVariant* variant = FindFirmware(kOptimisedProgram);
  ASSERT_NE(variant, nullptr);
  const RegisterParameter parameter = FindRegisterParameter(variant->Elf(), "factorial");
  ASSERT_FALSE(parameter.name.empty()) << "llvm-dwarfdump shows no register parameter of factorial at its entry";
  ASSERT_NO_FATAL_FAILURE(Start(kOptimisedProgram, kSamplingDevice, KESTREL_CORE_CORTEX_M4));
  ASSERT_NO_FATAL_FAILURE(HaltAt(parameter.entry));
  // Frame 0 from the CPU's registers, as the main window has it after a halt.
  CCallStack::Instance()->Unwind();
  CCallStack::Instance()->CommitUnwind();
  const QString text = QString::fromStdString(parameter.name);
  EXPECT_EQ(setup.AddItems({text, "g_tick"}), 1);
  EXPECT_EQ(messages.Texts(), QStringList{"Warning (4083): expression \"" + text +
                                          "\" cannot be graphed: the expression contains register variables."});
  EXPECT_EQ(setup.GetItemTexts(), QStringList{"g_tick"});
}

// ---- Without a target ----

template <class T>
QByteArray WordBytes(T value)
{
  return QByteArray(reinterpret_cast<const char*>(&value), int(sizeof value));
}

// The demo program in the symbol store; nothing connected.
class DataGraphSampling : public testing::Test {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    const FirmwareVariant* variant = FindFirmware(kSamplingProgram);
    ASSERT_NE(variant, nullptr);
    elf = variant->Elf();
    std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
    ASSERT_EQ(ElfApi::Load(QString::fromStdString(elf)), 0);
  }
  void TearDown() override
  {
    std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
    ElfApi::Close();
  }
  void AddGraphed(const QStringList& texts)
  {
    ASSERT_EQ(setup.AddItems(texts), texts.size());
    for (const QString& text : texts)
      graphs.AddGraph(text, setup.GetItemType(setup.FindItem(text)), QString());
  }
  // Raw records of g_tick alone: the stamp and the value.
  void TickRecords(const std::vector<std::pair<U32, U32>>& records)
  {
    QByteArray raw;
    for (const auto& record : records)
      raw += WordBytes(record.first) + WordBytes(record.second);
    ASSERT_EQ(buffer.AddRawRecords(reinterpret_cast<const U8*>(raw.constData()), U64(raw.size())),
              U64(records.size()) * buffer.GetRecordSize());
  }

  std::string elf;
  TestPrefs prefs;
  CGraphSet graphs;
  CHSSBuffer buffer;
  CDataGraphSetupDataModel setup{nullptr, &graphs, &buffer};
};

TEST_F(DataGraphSampling, ThePeriodIsWholeMicrosecondsOfTheFrequency)
{
  const struct {
    I64 hz;
    U32 period;
  } cases[] = {{1000, 1000}, {0, 1}, {3, 333333}, {10000, 100}, {1, 1000000}, {2000000, 1}};
  for (const auto& c : cases) {
    prefs.Set(VAR_HSS_SPEED, c.hz);
    EXPECT_EQ(CDataGraphSetupDataModel::GetSamplePeriodUs(), c.period) << c.hz;
  }
  // Not connected: nothing is requested.
  AddGraphed({"g_tick"});
  EXPECT_FALSE(setup.StartSampling());
}

// A ring of five records, written eight times: stamps keep their origin,
// uniform times go on from the records written, and the look-up inverts both.
TEST_F(DataGraphSampling, TimesGoOnOnceTheRingHasWrapped)
{
  prefs.Set(VAR_HSS_SPEED, 1000);
  AddGraphed({"g_tick"});
  buffer.SetCapacity(5 * 12);
  buffer.SetAddrRanges(setup.GetAddrRanges());
  ASSERT_EQ(buffer.GetRecordSize(), 12u);
  ASSERT_EQ(buffer.GetSlots(), 5u);
  TickRecords({{5100, 1}, {5200, 2}, {5300, 3}});
  EXPECT_EQ(setup.GetSampleTime(2), 5300u);  // no origin yet
  EXPECT_EQ(setup.GetSampleTime(0), 0u);
  EXPECT_EQ(setup.GetTimeOrigin(), 5100u);
  EXPECT_EQ(setup.GetSampleTime(2), 200u);
  TickRecords({{5400, 4}, {5500, 5}, {5600, 6}, {5700, 7}, {5800, 8}});
  ASSERT_EQ(buffer.GetCount(), 5u);

  const struct {
    bool uniform;
    U64 times[5];
    // Time look-ups: time and index.
    std::vector<std::pair<U64, U64>> lookups;
  } cases[] = {
      {false, {300, 400, 500, 600, 700}, {{0, 0}, {300, 0}, {450, 1}, {500, 2}, {700, 4}, {999999, 4}}},
      {true, {3000, 4000, 5000, 6000, 7000}, {{0, 0}, {3000, 0}, {4500, 1}, {5000, 2}, {7000, 4}, {999999, 4}}},
  };
  for (const auto& c : cases) {
    setup.SetUniformSpacing(c.uniform);
    for (U64 i = 0; i < 5; ++i) {
      EXPECT_EQ(setup.GetSampleTime(i), c.times[i]) << c.uniform << " " << i;
    }
    for (const auto& lookup : c.lookups) {
      EXPECT_EQ(setup.FindSampleIndex(lookup.first), lookup.second) << c.uniform << " " << lookup.first;
    }
  }
  // The table widget's look-up of a time before the oldest record held.
  setup.SetUniformSpacing(false);
  CDataGraphSamplesDataModel samples(nullptr, &setup, &buffer);
  EXPECT_EQ(samples.data(samples.index(100, ITEM_ROLE_TIME_LOOKUP), ITEM_ROLE_TIME_LOOKUP).toULongLong(), 0u);
  EXPECT_EQ(setup.GetTimeOrigin(), 5100u);
  setup.ResetData();
  EXPECT_EQ(setup.GetTimeOrigin(), 0u);
}

TEST_F(DataGraphSampling, RecordsBecomeSamplesAtMost2000APass)
{
  AddGraphed({"g_tick", "g_wave"});
  buffer.ResetLayout(setup.GetAddrRanges());
  // g_tick counts; a 5 ms gap before record 1500; record 2 repeats the
  // stamp of record 1, so it is no later and adds nothing.
  const U32 tick = NmPlaceOf(elf, "g_tick").start;
  std::vector<U8> raw;
  U32 stamp = 70000;
  const U64 records = 2500;
  for (U32 k = 0; k < records; ++k) {
    if (k != 2)
      stamp += k == 1500 ? 6000 : 1000;
    std::vector<U8> record(buffer.GetRecordSize() - 4, 0);
    std::memcpy(record.data(), &stamp, 4);
    U64 before = 0;
    for (const CAddrRange& range : buffer.GetLayout().ranges) {
      if (range.start == tick)
        std::memcpy(record.data() + 4 + before, &k, 4);
      before += range.size;
    }
    raw.insert(raw.end(), record.begin(), record.end());
  }
  ASSERT_EQ(buffer.AddRawRecords(raw.data(), raw.size()), records * buffer.GetRecordSize());

  EXPECT_EQ(setup.ProcessSamples(), 2 * 1999);
  EXPECT_EQ(buffer.GetUnreadRecords(), 500u);
  EXPECT_EQ(setup.ProcessSamples(), 2 * 500);
  EXPECT_EQ(setup.ProcessSamples(), 0);
  const CGraph& ticks = graphs.GetGraph(0);
  ASSERT_EQ(ticks.GetCount(), I64(records - 1));
  // Sample 2 is record 3: the record with the repeated stamp left out.
  const struct {
    I64 sample;
    U64 time;
    double value;
  } samples[] = {{0, 0, 0}, {1, 1000, 1}, {2, 2000, 3}, {1498, 1498000, 1499}, {1499, 1504000, 1500}};
  for (const auto& s : samples) {
    EXPECT_EQ(ticks.GetTime(s.sample), s.time) << s.sample;
    EXPECT_EQ(ticks.GetValue(s.sample), s.value) << s.sample;
  }
  EXPECT_EQ(setup.GetLargestStep(), 6000u);
  EXPECT_EQ(setup.GetLargestStepTime(), 1504000u);
  // The constant g_wave keeps two samples: its first and its end.
  EXPECT_EQ(graphs.GetGraph(1).GetCount(), 2);
  EXPECT_EQ(graphs.GetGraph(1).GetNewestTime(), ticks.GetNewestTime());
}

}  // namespace tarsus::test::dgmodels
