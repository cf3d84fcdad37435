// The engine connected to the simulated probe, driven from the test as the
// GUI thread: the core plug-in loaded, optionally a program file opened,
// downloaded and reset; a listener that records the operations of run
// control, breakpoints and memory; and a way to call any engine operation
// on the device thread under the device lock. Each test starts from a fresh
// simulated board and leaves the engine disconnected with empty lists.
#pragma once

#include "tests/device/DeviceTestSupport.h"

#include <QString>
#include <QStringList>

#include <map>
#include <ostream>
#include <string>

// Texts in failure messages as texts, one per line.
inline void PrintTo(const QString& text, std::ostream* os)
{
  *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
  *os << "\n  " << list.join("\n  ").toStdString();
}

namespace device_test {

// RecordingListener and what run control, the halt sequence, breakpoints
// and memory report besides.
class EngineListener : public RecordingListener {
public:
  void OnDeviceConnectionLost() override { Call("ConnectionLost", {}); }
  void OnDeviceDisconnectDone() override { Call("DisconnectDone", {}); }
  void OnDeviceHaltFailed() override { Call("HaltFailed", {}); }
  void OnDeviceResetFailed(U32 pc, RESET_MODES m) override { Call("ResetFailed", {pc, m}); }
  void OnDeviceResumeFailed(RESUME_MODES m) override { Call("ResumeFailed", {U64(m)}); }
  void OnDeviceRunToSymbolDone(U32 pc) override { Call("RunToSymbolDone", {pc}); }
  void OnDeviceStepOverDone(U32 pc) override { Call("StepOverDone", {pc}); }
  void OnDeviceStepOverFailed(U32 pc) override { Call("StepOverFailed", {pc}); }
  void OnDeviceStepOutDone(U32 pc) override { Call("StepOutDone", {pc}); }
  void OnDeviceEvalBPCondition(U32 address) override
  {
    Call("EvalBPCondition", {address});
    if (onEvalBPCondition)
      onEvalBPCondition(address);
  }
  void OnDeviceAboutToResume(RESUME_MODES m) override { Call("AboutToResume", {U64(m)}); }
  void OnDeviceSetProgressMsg(const char* text) override { calls.append(QString("ProgressMsg(%1)").arg(text)); }
  void OnDeviceStartProgress(int min, int max) override { Call("StartProgress", {U64(min), U64(max)}); }
  void OnDeviceClearBPDone(U32 a) override { Call("ClearBPDone", {a}); }
  void OnDeviceClearAllBPsDone() override { Call("ClearAllBPsDone", {}); }
  void OnDeviceSetWPsDone(U32 count, WP*) override { Call("SetWPsDone", {count}); }
  void OnDeviceWriteMemDone(U32 a, U32 n, U8*) override { Call("WriteMemDone", {a, n}); }
  void OnDeviceWriteMemFailed(U32 a, U32 n, U8*) override { Call("WriteMemFailed", {a, n}); }
  void OnDeviceEndDownloadDone(const char*, DOWNLOAD_MODES m) override { Call("EndDownloadDone", {U64(m)}); }
  void OnDeviceExecKestrelCmdDone(const char* c) override { calls.append(QString("ExecKestrelCmdDone(%1)").arg(c)); }
  void OnDeviceGetDeviceInfoDone(const char* name, U32 core) override
  {
    calls.append(QString("GetDeviceInfoDone(%1,0x%2)").arg(name).arg(core, 0, 16));
  }
  void OnDeviceGetDeviceInfoFailed(const char* name) override { calls.append(QString("GetDeviceInfoFailed(%1)").arg(name)); }

  // The breakpoint window's part: answers every condition (unset: no answer).
  std::function<void(U32)> onEvalBPCondition;
  // How many times the listener heard an operation: "HaltDone(" counts every halt.
  int Count(const QString& prefix) const { return calls.filter(QRegExp("^" + QRegExp::escape(prefix))).size(); }
};

class TargetTest : public DeviceTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // The core plug-in for the device's core; fatal on failure.
  void LoadPlugin(U32 coreId);
  // Opens the program in the symbol store (after the plug-in).
  void LoadProgram(const std::string& elf);
  // Selects the device and connects in the mode; waits for the completion.
  void Connect(const char* device, U32 mode = CM_ATTACH_HALT);
  // All of it for a firmware variant on its device: plug-in, program,
  // connection, download and a reset that halts at the reset vector, with
  // halts reported from then on.
  void Start(const std::string& variant, const char* device, U32 coreId);
  // The same for a program file outside the variants' manifest.
  void StartProgram(const std::string& elf, const char* device, U32 coreId);
  // The load segments written with MEM_FLAG_DOWNLOAD, each as a job.
  void Download(const std::string& elf);
  void ResetHalt(U32 mode = RM_RESET_HALT);
  void Disconnect();

  // Runs the function on the device thread under the device lock and waits,
  // delivering events, until it returned.
  void OnDeviceThread(const std::function<void()>& fn);
  // Schedules through the wrapper and waits for the listener to hear `until`.
  void WaitFor(const QString& call);
  // Resumes and waits for the next halt the listener hears; its call text.
  QString ContinueToHalt();
  // The breakpoint window's verdict on every condition: held.
  void AnswerConditions(bool held);

  U32 Sym(const std::string& name) const;
  // The first address of a source line ("main.c:42"), looked up under the
  // device lock; fails the test for any other kind of location.
  U32 Line(const char* location);
  U32 Pc() const { return static_cast<U32>(device->ExecState.PC.load()); }
  static QString Hex(U32 value) { return QString("0x%1").arg(value, 0, 16); }

  EngineListener events;
  std::map<std::string, U32> symbols;
  std::string elf;
};

}  // namespace device_test
