// The debug session as the main window drives it: connecting, the download
// and the first program operation, resetting, resuming, stepping and
// disconnecting, each through the device engine's jobs; the outcome arrives
// as a device event. The Debug commands' handlers live here too.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "ui/console/ConsoleWindow.h"
#include "commands/Project.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "commands/SysVars.h"
#include "core/AppInfo.h"
#include "core/MessageOutput.h"
#include "core/PrefValues.h"
#include "core/ui/Colors.h"
#include "device/CoreImage.h"
#include "device/CoreModule.h"
#include "device/DataCache.h"
#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "symbols/files/FileWorker.h"
#include "symbols/store/ElfApi.h"

#include <QFileInfo>

#include <cstring>
#include <mutex>

namespace {

constexpr U32 kResetBeforeDownload = 3;

CDevice* Device()
{
  return CDevice::Instance();
}

void PrintProbeLine(const QString& text)
{
  CConsoleWindow::Print(text, GetPrefColor(COLOR_LOGGING_KESTREL), 0);
}

}  // namespace

void CMainWindow::OpenDataFile(const QString& path)
{
  CProject::Instance()->SetDataFilePath(path);
  DataCache_Clear();
  CDevice* device = Device();
  {
    std::lock_guard<std::recursive_mutex> guard(device->DeviceLock());
    Core::ClearImage();
    ElfApi::Load(path);
  }
  // The image of a file without symbols is what the download writes.
  if (ElfApi::GetProgramPath().isEmpty()) {
    const QMemBlocks blocks = KFile::CFileWorker::Instance()->ReadFile(path, -1);
    std::vector<CORE_IMAGE_REGION> regions;
    for (const CMemBlock& b : blocks)
      regions.push_back({b.address, b.address, b.size, 0, reinterpret_cast<const U8*>(b.data.constData())});
    if (!regions.empty())
      Core::SetImage(static_cast<U32>(regions.size()), regions.data());
  }
  ApplyBreakAtSymbol(SysVarFormatValue(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL), -1));
}

// The program file goes to the target block by block in one download.
void CMainWindow::DownloadProgram()
{
  CDevice* device = Device();
  const QString path = CProject::Instance()->GetDataFilePath();
  if (!device->Connected)
    return;
  ExecuteScriptCallback(SCRIPT_EVENT_BEFORE_TARGET_DOWNLOAD);
  const QMemBlocks blocks =
    path.isEmpty() ? QMemBlocks() : KFile::CFileWorker::Instance()->ReadFile(path, -1);
  for (const CMemBlock& b : blocks) {
    device->WriteMemAsync(b.address, b.size, reinterpret_cast<const U8*>(b.data.constData()), 0,
                          kDefaultAccessWidth, MEM_FLAG_DOWNLOAD, nullptr);
  }
  const QByteArray file = QFile::encodeName(path);
  device->EndDownloadAsync(file.constData(), 0);
}

void CMainWindow::PerformInitialProgramOperation()
{
  CDevice* device = Device();
  switch (GetPrefValue(VAR_RESET_MODE)) {
  case RM_BREAK_AT_SYMBOL:
    if (RunToBreakSymbol() == 0)
      return;
    StartMessageBoxTimer();
    device->ConfirmHalted();
    return;
  case RM_RESET_AND_RUN:
    device->ConfirmHalted();
    ResumeTarget();
    return;
  default:
    device->ConfirmHalted();
    return;
  }
}

// ---- Device events ----

void CMainWindow::OnDeviceConnectDone(CONNECT_MODES mode)
{
  PrintProbeLine(QStringLiteral("Kestrel: connected to target device"));
  ExecuteScriptCallback(SCRIPT_EVENT_AFTER_TARGET_CONNECT);
  switch (mode) {
  case CM_DOWNLOAD_RESET:
    ResetTarget(static_cast<RESET_MODES>(kResetBeforeDownload));
    break;
  case CM_ATTACH:
  case CM_ATTACH_HALT:
    if (mode == CM_ATTACH_HALT || Device()->Halted)
      Device()->HaltAsync();
    break;
  default:
    break;
  }
}

void CMainWindow::OnDeviceConnectFailed(CONNECT_MODES)
{
  PrintProbeLine(QStringLiteral("Connection failed"));
}

void CMainWindow::OnDeviceDisconnectDone()
{
  PrintProbeLine(QStringLiteral("Kestrel: disconnected from target device"));
  ExecuteScriptCallback(SCRIPT_EVENT_AFTER_TARGET_DISCONNECT);
}

void CMainWindow::OnDeviceResetDone(U32, RESET_MODES mode)
{
  if (static_cast<U32>(mode) > kResetBeforeDownload)
    return;
  if (KScript::HasEventFunction(SCRIPT_EVENT_AFTER_TARGET_RESET))
    ExecuteScriptCallback(SCRIPT_EVENT_AFTER_TARGET_RESET);
  else
    Device()->SetTargetExecStateAsync(0, 0);
  switch (static_cast<U32>(mode)) {
  case kResetBeforeDownload:
    DownloadProgram();
    break;
  case RM_RESET_HALT:
    Device()->ConfirmHalted();
    break;
  case RM_RESET_AND_RUN:
    ResumeTarget();
    break;
  case RM_BREAK_AT_SYMBOL:
    if (RunToBreakSymbol() != 0)
      StartMessageBoxTimer();
    break;
  default:
    break;
  }
}

void CMainWindow::OnDeviceEndDownloadDone(const char*, DOWNLOAD_MODES mode)
{
  if (mode != 0)
    return;
  DataCache_Clear();
  if (KScript::HasEventFunction(SCRIPT_EVENT_AFTER_TARGET_DOWNLOAD)) {
    ExecuteScriptCallback(SCRIPT_EVENT_AFTER_TARGET_DOWNLOAD);
  } else {
    // The reset before the download found no program in the target's memory:
    // a plain reset now takes the stack pointer and the program counter from
    // the vector table just written.
    Device()->ResetAsync(RM_HARDWARE_ONLY);
    Device()->SetTargetExecStateAsync(0, 0);
  }
  PerformInitialProgramOperation();
}

void CMainWindow::OnDeviceEndDownloadFailed(const char* file, DOWNLOAD_MODES mode, int)
{
  // The session goes on with what was written.
  OnDeviceEndDownloadDone(file, mode);
}

void CMainWindow::OnDeviceSetConfigParamDone(U32 id, const char* text)
{
  // A new target device brings the core plug-in for its core.
  if (id != DEV_CONFIG_DEVICE_NAME || !text || !*text)
    return;
  U64 core = 0;
  if (Device()->GetDeviceInfo(text, &core) == 0)
    LoadCorePlugin(static_cast<U32>(core), false);
}

void CMainWindow::OnDeviceEvalBPCondition(U32 address)
{
  // No breakpoint carries a condition until the breakpoint window comes.
  Device()->PostBPConditionVerdict(address, true);
}
