// Program files: from a file name to an open program. The kind of file
// decides the road (project, source document, ELF program, raw binary, other
// data file); every program road ends in DataFileOpened, whose handler here
// aligns the target's byte order, restores the windows' state kept for the
// program, and resets and downloads while a target is connected.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/Project.h"
#include "commands/SysVars.h"
#include "core/ErrorTable.h"
#include "core/FileTypes.h"
#include "core/MessageOutput.h"
#include "core/StringHash.h"
#include "core/ui/Colors.h"
#include "device/CoreImage.h"
#include "device/DataCache.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "device/RegCache.h"
#include "device/SemiHost.h"
#include "symbols/files/FileFinder.h"
#include "symbols/files/FileWorker.h"
#include "symbols/files/ProgramFileCheck.h"
#include "symbols/store/ElfApi.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/data/GenericMemoryDialog.h"
#include "ui/dialogs/FindReplaceDialog.h"
#include "ui/framework/MessageBoxes.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/StatusBar.h"
#include "ui/graphs/DataGraphWindow.h"
#include "ui/graphs/MemoryUsageWindow.h"
#include "ui/source/DisassemblyWindow.h"
#include "ui/source/SourceWindow.h"
#include "ui/trace/TimelineWindow.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QtDebug>

#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kAutoConfigByteOrderMsg = 93;
constexpr U32 kOtherFileHaltWaitMs = 100;
constexpr U32 kUnknownByteOrder = 2;

// Windows whose view state is kept per program, and those only cleared.
const char* const kBackedUpWindows[] = {"Watched Data", "Code Profile", "Call Graph", "Functions",
                                        "Global Data",  "Local Data",   "Data Graph"};
const char* const kClearedWindows[] = {"Instruction Trace", "Source Files", "Call Stack"};
const char* const kReinitialisedWindows[] = {"Functions", "Code Profile", "Call Graph", "Source Files",
                                             "Global Data"};

I64 NowMs()
{
  return QDateTime::currentMSecsSinceEpoch();
}

// The key of a program's window states: the same path in any case is one program.
int ProgramStateKey(const QString& path)
{
  return static_cast<int>(StringHash(path.toLower()));
}

void DropStaleTargetData()
{
  DataCache_Clear();
  RegCache_Invalidate();
  CDeviceDataManager::CancelPendingRequests();
}

}  // namespace

void CMainWindow::SetStatusMessage(const QString& text)
{
  if (m_statusBar)
    m_statusBar->SetStatusMessage(text);
}

// ---- Opening ----

// A FIFO or device file would block the GUI thread on its first read.
bool CMainWindow::RefuseIrregularFile(const QString& path)
{
  const QFileInfo info(path);
  if (!info.exists() || info.isFile())
    return false;
  LogError(QStringLiteral("cannot open \"%1\": not a regular file").arg(path));
  return true;
}

// Checked before the open program is closed for it: a file that is no
// program leaves the program, its breakpoints and the target as they were.
bool CMainWindow::RefuseBrokenProgramFile(const QString& path)
{
  QString problem;
  {
    // The check opens the file beside the program, as a load does.
    std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
    problem = ProgramFileProblem(path);
  }
  if (problem.isEmpty())
    return false;
  LogError(QStringLiteral("cannot open \"%1\": %2").arg(path, problem));
  RefuseProgramFile(path, problem);
  return true;
}

// A data file is read whole before the open program is closed for it, as an
// ELF file is checked: one that is corrupt or holds no data changes nothing.
bool CMainWindow::RefuseBrokenDataFile(const QString& path, QMemBlocks* blocks)
{
  QString problem;
  *blocks = KFile::CFileWorker::Instance()->ReadFile(path, -1, &problem);
  if (problem.isEmpty())
    return false;
  // The reader has printed the error.
  blocks->clear();
  RefuseProgramFile(path, problem);
  return true;
}

void CMainWindow::RefuseProgramFile(const QString& path, const QString& problem)
{
  const bool waiting = QApplication::overrideCursor() != nullptr;
  if (waiting)
    QApplication::restoreOverrideCursor();
  ShowProgramFileRefused(path, problem);
  if (waiting)
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CMainWindow::OpenFile(QString path)
{
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists() || info.isDir() || RefuseIrregularFile(path))
    return;
  switch (ClassifyFileForOpening(path)) {
  case FILE_ROUTE_PROJECT:
    OpenProjectFile(path);
    break;
  case FILE_ROUTE_SOURCE:
    if (m_sourceWindow)
      m_sourceWindow->Open(path);
    break;
  case FILE_ROUTE_PROGRAM:
    OpenDataFile(path);
    break;
  }
}

FILE_ROUTES ClassifyFileForOpening(const QString& path)
{
  if (IsProjectFile(path))
    return FILE_ROUTE_PROJECT;
  if (IsSourceFile(path))
    return FILE_ROUTE_SOURCE;
  if (IsProgramFile(path))
    return FILE_ROUTE_PROGRAM;
  // Any other text document has an extension; a file without one may be a program.
  return QFileInfo(path).suffix().isEmpty() ? FILE_ROUTE_PROGRAM : FILE_ROUTE_SOURCE;
}

void CMainWindow::OpenProjectFile(const QString& path)
{
  OpenProject(path);
}

void CMainWindow::OpenDataFile(QString path)
{
  // Any program but ELF is read here, before anything of the open one goes.
  const bool elf = IsElfFile(path);
  QMemBlocks data;
  if (RefuseIrregularFile(path) ||
      (!path.isEmpty() && (RefuseBrokenProgramFile(path) || (!elf && RefuseBrokenDataFile(path, &data))))) {
    m_downloadAfterOpen = false;
    m_programOpenFlags = 0;
    return;
  }
  // Closing the program (an empty path) is no program to remember.
  if (!path.isEmpty())
    AddRecentProgram(QString(), path);
  m_openStartMs = NowMs();
  if (elf) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetStatusMessage(QStringLiteral("Opening File..."));
    // The refresh of the action states gives it back.
    if (auto* action = findChild<QAction*>(QStringLiteral("actionDebugDownloadReset"))) {
      SetActionAvailable(action, false);
      action->setEnabled(false);
    }
    OpenElfDataFile(path);
  } else if (QFileInfo(path).suffix() == QLatin1String("bin")) {
    OpenBinDataFile(path, data);
  } else {
    OpenOtherDataFile(path, data);
  }
  UpdateWindowTitle();
}

void CMainWindow::OpenElfDataFile(QString path)
{
  const I64 openStartMs = m_openStartMs;
  CProject::Instance()->SetDataFile(path);
  DropStaleTargetData();
  CDevice* device = CDevice::Instance();
  if (!device->ReportHalts.load())
    device->ResetTargetExecStateAsync();
  BackupWindowStates();
  {
    std::lock_guard<std::recursive_mutex> guard(device->DeviceLock());
    Core::ClearImage();
    // A failed load has logged its errors; the windows then find no symbols.
    ElfApi::Load(path);
  }
  const I64 loadedMs = NowMs();
  emit DataFileOpened(path);
  // Every window's reaction runs in the signal: the part of the open that
  // follows the store's load.
  qDebug().noquote() << QStringLiteral("File.Open: the windows took %1 ms after the load, %2 ms in all")
                          .arg(NowMs() - loadedMs)
                          .arg(NowMs() - openStartMs);
}

void CMainWindow::OpenBinDataFile(QString path, QMemBlocks data)
{
  if (m_binLoadAddress <= 0 && AskBinLoadAddress(path, &m_binLoadAddress) != 1)
    return;
  OpenOtherDataFile(path, data);
}

int CMainWindow::AskBinLoadAddress(const QString& path, I64* address)
{
  std::unique_ptr<CGenericMemoryDialog> dialog(new CGenericMemoryDialog(this));
  dialog->SetMode(CGenericMemoryDialog::MODE_LOAD);
  dialog->SetGenericValue(path);
  dialog->SetStartAddr(0);
  dialog->exec();
  *address = -1;
  const int result = dialog->GetResult();
  if (result != 1)
    return result;
  bool ok = false;
  const U64 start = dialog->GetStartAddr(&ok);
  if (!ok) {
    // Not taken for address 0: the file would land somewhere the user never asked for.
    qWarning() << "Load address is not a hexadecimal number:" << dialog->GetStartAddrBox()->text();
    return 0;
  }
  *address = static_cast<I64>(start);
  return result;
}

void CMainWindow::OpenOtherDataFile(QString path, QMemBlocks data)
{
  CProject::Instance()->SetDataFile(path);
  BackupWindowStates();
  ElfApi::Close();
  StoreProgramData(data);
  CDevice* device = CDevice::Instance();
  if (!device->ReportHalts.load() && device->ResetTargetExecStateAsync() == 0)
    device->WaitForJobType(JT_RESET_TARGET_EXEC_STATE, true, kOtherFileHaltWaitMs);
  emit DataFileOpened(path);
}

void CMainWindow::StoreProgramData(QMemBlocks blocks)
{
  Core::ClearImage();
  KFile::CFileWorker::Instance()->RelocateBlocks(blocks, m_binLoadAddress);
  std::vector<CORE_IMAGE_REGION> regions;
  regions.reserve(static_cast<size_t>(blocks.size()));
  for (const CMemBlock& b : blocks)
    regions.push_back({b.address, b.virtualAddress, b.size, 0, reinterpret_cast<const U8*>(b.data.constData())});
  if (!regions.empty())
    Core::SetImage(static_cast<U32>(regions.size()), regions.data());
}

// ---- After opening ----

void CMainWindow::ShowProgramEntryPointInSrcWindows()
{
  I64 address = -1;
  const ELF_SYM_HANDLE main = ElfApi::GetMainFunc();
  if (main)
    address = ElfApi::GetSymAddr(main);
  // Before the first halt the user sees where the program starts.
  if (m_sourceWindow)
    m_sourceWindow->ShowProgramEntryPoint();
  // The source window shows the program's entry: it becomes the code view
  // that steps follow.
  if (address >= 0 && m_sourceWindow && ElfApi::HasSrcLoc(static_cast<U32>(address)))
    SetActiveCodeWindow(m_sourceWindow);
  if (address < 0)
    address = ElfApi::GetEntryPoint();
  if (address < 0)
    address = ElfApi::GetProgramBaseAddr();
  if (address >= 0)
    CDisassemblyWindow::SetShownAddress(static_cast<U64>(address));
}

void CMainWindow::ConfigTargetForProgramEndianess()
{
  const U32 order = static_cast<U32>(ElfApi::GetByteOrder());
  // A file that tells no byte order (HEX, binary, no file) leaves the target as configured.
  if (order >= kUnknownByteOrder)
    return;
  if (CDevice::Instance()->GetConfigParam(DEV_CONFIG_ENDIAN) == order)
    return;
  char text[512] = "";
  LogInfo(QString::fromUtf8(ERR_Format(kAutoConfigByteOrderMsg, text, sizeof text)));
  PerformCommand(kTargetSetEndianess, QVariant(order == 1 ? 1 : 0));
}

void CMainWindow::OnDataFileOpened(QString path)
{
  const bool elf = IsElfFile(path);
  // Semihosting switched on before the program opened serves its files now.
  CSemiHost::Instance()->UpdateFileDirectory();
  if (!path.isEmpty())
    ConfigTargetForProgramEndianess();
  ReanalyzeProgramCode();
  // The find dialog searches the new program's sources.
  if (CFindReplaceDialog::Exists())
    CFindReplaceDialog::Instance()->SetProjectFiles(ElfApi::GetSrcFilePaths());
  if (auto* timeline = qobject_cast<CTimelineWindow*>(m_timelineWindow.data()))
    timeline->LoadFunctionTable();
  RestoreWindowStates(path);
  // The lookup of a name builds the store's name index; a target that is
  // not connected needs the address only when it runs to it.
  if (CDevice::Instance()->Connected.load())
    ApplyBreakAtSymbol(SysVarFormatValue(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL), -1));
  else
    m_breakAtSymbolPending = !path.isEmpty() && !ElfApi::GetProgramPath().isEmpty();
  UpdateActions();
  UpdateWindowTitle();
  if (path == m_programPath)
    CDisassemblyWindow::SetShownAddress(CDisassemblyWindow::GetShownAddress());
  else
    ShowProgramEntryPointInSrcWindows();
  if (elf)
    ReportFileOpenTime();
  // The windows resolved the program's source files: their counts follow the
  // opening, not a later command.
  CFileFinder::Instance()->AnnounceResolutionStats();
  CDevice* device = CDevice::Instance();
  if (!device->Connected.load()) {
    SetStatusMessage(QStringLiteral("Ready"));
  } else if (m_downloadAfterOpen) {
    DownloadProgram(path, QString(), static_cast<DOWNLOAD_MODES>(1));
  } else {
    const bool reopenedChanged = (m_programOpenFlags & PROGRAM_OPEN_CHANGED_ON_DISK) && path == m_programPath;
    if (!device->ReportHalts.load() || !elf || reopenedChanged ||
        ((m_programOpenFlags & PROGRAM_OPEN_BY_USER) && QueryDownloadProgram()))
      ResetTarget(static_cast<RESET_MODES>(kResetBeforeDownload));
  }
  m_downloadAfterOpen = false;
  m_programOpenFlags = 0;
  m_programPath = path;
  if (QApplication::overrideCursor())
    QApplication::restoreOverrideCursor();
}

void CMainWindow::BackupWindowStates()
{
  const int key = ProgramStateKey(m_programPath);
  for (const char* name : kBackedUpWindows) {
    if (CWindow* window = FindWindow(QLatin1String(name))) {
      window->BackupState(key);
      window->Clear();
    }
  }
  if (auto* source = qobject_cast<CSourceWindow*>(FindWindow(QStringLiteral("Source")))) {
    source->SaveState();
    source->Clear();
  }
  for (const char* name : kClearedWindows) {
    if (CWindow* window = FindWindow(QLatin1String(name)))
      window->Clear();
  }
}

void CMainWindow::RestoreWindowStates(const QString& path)
{
  const int key = ProgramStateKey(path);
  for (const char* name : kReinitialisedWindows) {
    CWindow* window = FindWindow(QLatin1String(name));
    if (!window)
      continue;
    // An open window shows the new program at once; a closed one fills
    // itself when it is shown.
    if (auto* items = qobject_cast<CModelViewWindow*>(window))
      items->Init();
    window->RestoreState(key, 0);
  }
  if (CWindow* watch = FindWindow(QStringLiteral("Watched Data")))
    watch->RestoreState(key, 0);
  // The data graph keeps one graph list for every program: the expressions
  // backed up before the program changed are graphed again.
  if (CWindow* graph = FindWindow(QStringLiteral("Data Graph"))) {
    graph->Clear();
    if (auto* dataGraph = qobject_cast<CDataGraphWindow*>(graph))
      dataGraph->AddExpressions(dataGraph->GetBackedUpExpressions());
    graph->RestoreState(0, 0);
  }
  // The program's sections and symbols replace the old ones; a closed window loads them when shown.
  if (auto* usage = qobject_cast<CMemoryUsageWindow*>(m_memoryUsageWindow.data()))
    usage->Init();
}

void CMainWindow::ReportFileOpenTime()
{
  m_openStartMs = NowMs() - m_openStartMs;
  const QString line = QStringLiteral("File.Open: completed in %1 ms").arg(m_openStartMs);
  CConsoleWindow::Instance()->PostText(line, GetTextColor(true), 0);
  qDebug().noquote() << line;
}
