// The download of the program into the target, its read-back into the data
// cache, the report of its outcome and, after a download of the connection
// sequence, the first program operation the reset mode asks for.
#include "ui/mainwindow/MainWindow.h"

#include "commands/Project.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "commands/SysVars.h"
#include "core/MessageOutput.h"
#include "core/PrefValues.h"
#include "device/CoreImage.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "device/RtosPluginHost.h"
#include "symbols/files/FileWorker.h"
#include "ui/data/MemoryReadPieces.h"
#include "ui/framework/StatusBar.h"

#include <QFile>
#include <QTimer>

#include <algorithm>

namespace {

enum : int { DOWNLOAD_WITH_RESET = 0, DOWNLOAD_AFTER_LOAD = 1, DOWNLOAD_MEMORY_ONLY = 2 };

QString DownloadErrorText(int error)
{
  switch (error) {
  case -1: return QStringLiteral("Kestrel reports an unspecified error");
  case -2: return QStringLiteral("error during compare phase");
  case -3: return QStringLiteral("error during program/erase phase");
  case -4: return QStringLiteral("error during verification phase");
  default: return QString();
  }
}

}  // namespace

bool CMainWindow::DownloadProgram(const QString& path, const QString& zone, DOWNLOAD_MODES mode)
{
  const int m = static_cast<int>(mode);
  if (!CDevice::Instance()->Connected.load())
    return true;
  if (path.isEmpty() && (m == DOWNLOAD_AFTER_LOAD || m == DOWNLOAD_MEMORY_ONLY))
    return true;
  SetStatusMessage(QStringLiteral("Writing Memory..."));
  emit DataFileAboutToDownload(path);
  if (m == DOWNLOAD_AFTER_LOAD) {
    ExecuteScriptCallback(SCRIPT_EVENT_BEFORE_TARGET_DOWNLOAD);
    return StartDownload(path, zone, mode);
  }
  if (m == DOWNLOAD_MEMORY_ONLY)
    return StartDownload(path, zone, mode);
  if (m != DOWNLOAD_WITH_RESET) {
    LogError(QStringLiteral("Error downloading file content: unknown download mode"));
    return true;
  }
  ExecuteScriptCallback(SCRIPT_EVENT_BEFORE_TARGET_DOWNLOAD);
  if (KScript::HasEventFunction(SCRIPT_EVENT_TARGET_DOWNLOAD)) {
    // The script writes the program itself; the probe's own end of a
    // download it makes must not start this road a second time.
    CDevice* device = CDevice::Instance();
    device->MuteCompletions[JT_END_DOWNLOAD].store(1);
    ExecuteScriptCallback(SCRIPT_EVENT_TARGET_DOWNLOAD);
    device->MuteCompletions[JT_END_DOWNLOAD].store(0);
    const int result = device->LastDownloadError.load();
    if (result < 0)
      OnDownloadFailed(mode, result);
    else
      OnDownloadDone(mode);
    return true;
  }
  if (path.isEmpty()) {
    OnDownloadDone(mode);
    return true;
  }
  return StartDownload(path, zone, mode);
}

bool CMainWindow::StartDownload(const QString& path, const QString& zone, DOWNLOAD_MODES mode)
{
  CDevice* device = CDevice::Instance();
  if (!device->Connected.load() || path.isEmpty())
    return true;
  QMemBlocks blocks;
  if (path == CProject::Instance()->GetDataFilePath()) {
    // The program image holds what the file gave when it was opened.
    const CORE_IMAGE_REGION* regions = nullptr;
    U64 lowest = 0;
    U64 highestEnd = 0;
    const U32 count = Core::GetImage(&regions, &lowest, &highestEnd);
    blocks = KFile::CFileWorker::Instance()->BlocksFromImage(count, regions);
  } else {
    QString problem;
    blocks = KFile::CFileWorker::Instance()->ReadFile(path, m_binLoadAddress, &problem);
    // A file loaded into memory that gives nothing to write is said so, as
    // File > Open says it, and nothing is downloaded. A session's download
    // goes on: its sequence waits for the download's end.
    const bool nothing = std::all_of(blocks.begin(), blocks.end(), [](const CMemBlock& b) { return b.size == 0; });
    if (nothing && static_cast<int>(mode) == DOWNLOAD_MEMORY_ONLY) {
      m_binLoadAddress = -1;
      if (problem.isEmpty())
        LogError(QStringLiteral("Could not open file %1: no data was read from it.").arg(path));
      SetStatusMessage(QString());
      return false;
    }
  }
  m_binLoadAddress = -1;
  // What earlier writes left out belongs to them.
  device->TakeUnwrittenDownloadBytes();
  const QByteArray zoneName = zone.toUtf8();
  const char* zoneText = zoneName.isEmpty() ? nullptr : zoneName.constData();
  // The probe writes the blocks between its download begin and end.
  for (const CMemBlock& b : blocks) {
    device->WriteMemAsync(b.address, b.size, reinterpret_cast<const U8*>(b.data.constData()), 0,
                          kDefaultAccessWidth, MEM_FLAG_DOWNLOAD, zoneText);
  }
  const QByteArray file = QFile::encodeName(path);
  const U64 endJob = device->NextJobId();
  if (device->EndDownloadAsync(file.constData(), static_cast<U32>(mode)) == 0)
    WatchDownload(endJob, mode);
  // The reads run after the download and fill the data cache with the new program.
  const U32 transfer = GetDeviceReadPieceLimit();
  for (const MemReadPiece& piece : SplitMemBlocksForRead(blocks, transfer)) {
    CDeviceDataManager::ReadMemAsync(this, piece.address, piece.size, zoneText, transfer, -1,
                                     kReadMemUncached);
  }
  return true;
}

// The engine posts no completion for a download whose probe call failed with
// an error code of its own (job status 2): without this watch the session
// would wait for it forever, and the failure would go unreported.
void CMainWindow::WatchDownload(U64 jobId, DOWNLOAD_MODES mode)
{
  m_downloadJobId = jobId;
  m_downloadJobMode = mode;
  m_downloadWatchTimer->start();
}

void CMainWindow::OnDownloadWatchTimerTimeout()
{
  CDevice* device = CDevice::Instance();
  const int outcome = device->GetJobOutcome(m_downloadJobId);
  if (outcome < 0 && device->Connected.load())
    return;
  m_downloadWatchTimer->stop();
  if (outcome == 2) {
    const int error = device->LastDownloadError.load();
    OnDownloadFailed(m_downloadJobMode, error < 0 ? error : -1);
  }
}

void CMainWindow::OnDeviceEndDownloadDone(const char* file, DOWNLOAD_MODES mode)
{
  const QString path = QString::fromUtf8(file ? file : "");
  if (path.isEmpty())
    return;
  ReportUnwrittenDownload(path);
  SetStatusMessage(QStringLiteral("Download Complete."));
  OnDownloadDone(mode);
}

void CMainWindow::OnDeviceEndDownloadFailed(const char* file, DOWNLOAD_MODES mode, int error)
{
  ReportUnwrittenDownload(QString::fromUtf8(file ? file : ""));
  OnDownloadFailed(mode, error);
}

// A file larger than the memory it goes to would otherwise lose its end
// without a word: the probe writes up to the first byte the target lacks.
void CMainWindow::ReportUnwrittenDownload(const QString& path)
{
  const UNWRITTEN_BYTES left = CDevice::Instance()->TakeUnwrittenDownloadBytes();
  if (left.count == 0)
    return;
  const QString text = QStringLiteral("%1: %2 bytes between 0x%3 and 0x%4 were not written: "
                                      "the target has no writable memory there")
                         .arg(path)
                         .arg(left.count)
                         .arg(left.lowest, 8, 16, QLatin1Char('0'))
                         .arg(left.highestEnd - 1, 8, 16, QLatin1Char('0'));
  OutputMsg(text.toUtf8().constData(), MSG_FLAGS(MSG_FROM_APP | MSG_TO_ALL | MSG_WARNING));
}

void CMainWindow::OnDownloadDone(DOWNLOAD_MODES mode, QString text)
{
  if (text.isEmpty())
    return;
  SetStatusMessage(QStringLiteral("Download Complete."));
  OnDownloadDone(mode);
}

// A failed download leaves a half-written program that would then run: the
// error always reaches the console and the log; the dialog only when the
// user asked for verified downloads.
void CMainWindow::OnDownloadFailed(DOWNLOAD_MODES mode, int error)
{
  const QString reason = DownloadErrorText(error);
  LogError(QStringLiteral("Download failed: %1").arg(reason.isEmpty() ? QStringLiteral("error %1").arg(error) : reason));
  if (GetPrefValue(VAR_VERIFY_DOWNLOAD) != 0) {
    SetStatusMessage(QStringLiteral("Download Failed."));
    ShowDownloadFailedDialog(error);
  }
  OnDownloadDone(mode);
}

void CMainWindow::OnDownloadDone(DOWNLOAD_MODES mode)
{
  // A new program: the next confirmed halt starts a new plug-in session, and
  // the tasks of the old one name nothing.
  RTOSPlugin_ClearDebugStart();
  RTOSPlugin_ClearTaskNames();
  // What was read before is stale. The reads still to run are not: they run
  // after the download, the read-back among them, and refill the cache.
  CDeviceDataManager::EmptyCaches(true);
  const int m = static_cast<int>(mode);
  if (m == DOWNLOAD_MEMORY_ONLY)
    return;
  if (m != DOWNLOAD_WITH_RESET && m != DOWNLOAD_AFTER_LOAD) {
    LogWarning(QStringLiteral("In function OnDownloadDone: unimplemented download mode %1").arg(m));
    return;
  }
  CDevice* device = CDevice::Instance();
  if (KScript::HasEventFunction(SCRIPT_EVENT_AFTER_TARGET_DOWNLOAD)) {
    ExecuteScriptCallback(SCRIPT_EVENT_AFTER_TARGET_DOWNLOAD);
  } else {
    // The start values come from the vector table just written, through a
    // reset the engine finishes: it knows the target halted (a target that
    // ran is no longer believed to run) and reads the stack pointer and the
    // program counter; its completion says the execution state was set.
    device->ResetAsync(RM_EXEC_STATE_SET);
  }
  emit DataFileDownloaded(m_programPath);
  if (m != DOWNLOAD_WITH_RESET)
    return;
  ClearTraceAndProfileData();
  device->StopSimpleInstTraceAsync();
  device->StartSimpleInstTraceAsync();
  PerformInitialProgramOperation();
  InvalidateWindows();
}

void CMainWindow::PerformInitialProgramOperation()
{
  if (GetPrefValue(VAR_CONNECT_MODE) != CM_DOWNLOAD_RESET)
    return;
  CDevice* device = CDevice::Instance();
  const I64 resetMode = GetPrefValue(VAR_RESET_MODE);
  switch (resetMode) {
  case RM_BREAK_AT_SYMBOL:
    // The engine confirms the halt when the run reaches the symbol: confirmed
    // now, the halt at the reset vector would end a script's wait for the
    // connection before the program is where the mode puts it.
    if (RunToBreakSymbol() == 0)
      return;
    StartMessageBoxTimer();
    device->ConfirmHalted();
    device->HaltAsync();
    return;
  case RM_RESET_HALT:
    device->ConfirmHalted();
    device->HaltAsync();
    return;
  case RM_RESET_AND_RUN:
    device->ConfirmHalted();
    ResumeTarget();
    return;
  default:
    LogWarning(QStringLiteral("In function PerformInitialProgramOperation: unimplemented reset mode: %1").arg(resetMode));
    return;
  }
}
