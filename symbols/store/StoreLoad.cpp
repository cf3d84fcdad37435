// Loading a program file: the sequence with its failure paths and timing
// lines, and the first steps (program image, source-file tables).
#include "symbols/store/ElfApi.h"

#include "core/MessageOutput.h"
#include "core/PathUtils.h"
#include "core/Units.h"
#include "plugins/include/CorePluginApi.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/files/FileWorker.h"
#include "symbols/files/StoreAccess.h"
#include "symbols/store/LoadSteps.h"
#include "symbols/store/StoreInternal.h"
#include "symbols/store/StoreLock.h"
#include "symbols/store/StoreServices.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <vector>

namespace ElfApi {

namespace {

// Loads since the program started: the identity of the open program.
U32& LoadSerial()
{
  static U32 serial = 0;
  return serial;
}

const void* CurrentElfFile()
{
  return ELF_CurrentFile.load();
}

// What the program data files and the file finder ask of the store.
const SYMBOL_STORE_ACCESS kStoreAccess = {
  [] { return GetProgramPath(); },
  [] {
    SymbolStoreLocker lock;
    return Store.ProgramFile;
  },
  [](const QString& path) { return GetSrcFileId(path); },
  [](U32 id) { return GetSrcFilePath(id); },
};

// The engine reports through the message output; its reports about a new
// file are printed afresh.
void InstallReporting()
{
  ELF_ReportCallback.store(ShowErrorRecordMsg);
  SetCurrentElfFileSource(CurrentElfFile);
  SetSymbolStoreAccess(&kStoreAccess);
}

void TimingLine(const char* text, const QElapsedTimer& timer)
{
  qDebug().noquote() << text << FormatElapsedTime(timer.nsecsElapsed());
}

// Identifiers of the engine's path texts: each text is kept once by the
// engine, so its address names it.
class PathIds {
public:
  U32 IdOf(const char* path)
  {
    auto it = ids_.constFind(path);
    if (it != ids_.constEnd())
      return it.value();
    const U32 id = CSrcLoc::FileIdOfPath(QString::fromUtf8(path ? path : ""));
    ids_.insert(path, id);
    return id;
  }

private:
  QHash<const char*, U32> ids_;
};

void AddSrcFilePath(const char* text, PathIds* ids)
{
  const U32 id = ids->IdOf(text);
  if (Store.SrcFilePaths.contains(id))
    return;
  const QString path = QString::fromUtf8(text ? text : "");
  Store.SrcFilePaths.insert(id, path);
  Store.SrcFileNames.insert(id, GetFileName(path));
}

}  // namespace

void LoadProgramImage()
{
  const CoreServices& core = GetCoreServices();
  Store.ProgramDataBlocks.clear();
  core.ClearImage();
  const QMemBlocks blocks = KFile::CFileWorker::Instance()->ReadFile(Store.ProgramPath, -1);
  if (blocks.isEmpty())
    return;
  std::vector<CORE_IMAGE_REGION> regions;
  regions.reserve(static_cast<size_t>(blocks.size()));
  for (const CMemBlock& b : blocks)
    regions.push_back({b.address, b.virtualAddress, b.size, 0, reinterpret_cast<const U8*>(b.data.constData())});
  core.SetImage(static_cast<U32>(regions.size()), regions.data());
  const CORE_IMAGE_REGION* image = nullptr;
  U64 lowest = 0, highestEnd = 0;
  const U32 count = core.GetImage(&image, &lowest, &highestEnd);
  // Own copies: the core module's image may change under a data file while
  // the store still holds the program.
  Store.ProgramDataBlocks = KFile::CFileWorker::Instance()->BlocksFromImage(count, image);
  for (CMemBlock& b : Store.ProgramDataBlocks)
    b.data.detach();
  if (count == 0)
    return;
  Store.ProgramHighAddr = static_cast<U32>(highestEnd);
  Store.ProgramLowAddr = static_cast<U32>(lowest);
}

void AddLineFilePaths()
{
  PathIds ids;
  const U32 n = ELF_GetLineCountOf(Store.ProgramFile);
  for (U32 i = 0; i < n; ++i)
    AddSrcFilePath(ELF_GetLineFile(Store.ProgramFile, i), &ids);
}

void AddSrcTableFilePaths()
{
  PathIds ids;
  const U32 n = ELF_GetSrcFileCount();
  for (U32 i = 0; i < n; ++i)
    AddSrcFilePath(ELF_GetSrcFileName(i), &ids);
}

void InitSrcFileExists()
{
  Store.SrcFileExists.clear();
  for (auto it = Store.SrcFilePaths.constBegin(); it != Store.SrcFilePaths.constEnd(); ++it)
    if (!Store.SrcFileAliases.contains(it.key()))
      Store.SrcFileExists.insert(it.key(), QFileInfo::exists(it.value()));
}

void SortMappedAddrs()
{
  std::sort(Store.MappedAddrs.begin(), Store.MappedAddrs.end());
}

int Load(QString path)
{
  SymbolStoreLocker lock;
  Close();
  InstallReporting();
  const QByteArray name = QFile::encodeName(path);
  if (!ELF_IsOpening() && !ELF_IsClosing())
    Store.ProgramFile = ELF_Open(name.constData(), true);
  if (!Store.ProgramFile)
    return -1;
  const CoreServices& core = GetCoreServices();
  if (core.IsModuleInitialised() && core.SetProgramFile(Store.ProgramFile) != 0) {
    Close();
    return -1;
  }
  // The image reader knows the program file by this path and reads the open file.
  Store.ProgramPath = path;
  Store.SrcLanguage = ELF_IsOpen(Store.ProgramFile) ? ELF_GetSourceLanguage(Store.ProgramFile) : 0;

  QElapsedTimer timer;
  timer.start();
  LoadProgramImage();
  TimingLine("Program data segments initialized in: ", timer);
  AddLineFilePaths();
  TimingLine("Parsed source file paths found in address mapping table: ", timer);
  AddSrcTableFilePaths();
  TimingLine("Parsed source file paths found in source files table: ", timer);
  InitSrcFileExists();
  TimingLine("Initialized file exists flags: ", timer);
  BuildTables(timer);
  ELF_ReleaseWalkDies(Store.ProgramFile);

  qDebug().noquote() << "ELF-API wrapper initialized in" << " " << FormatElapsedTime(timer.nsecsElapsed());
  qDebug().noquote() << "Function count: " << Store.FuncList.size();
  qDebug().noquote() << "Global variable count: " << Store.GlobalVarList.size();
  Store.IsProgramLoaded = true;
  ++LoadSerial();
  return 0;
}

U32 GetProgramId()
{
  SymbolStoreLocker lock;
  const U32 serial = LoadSerial() % kNoProgramId;
  return Store.IsProgramLoaded ? serial : kNoProgramId;
}

}  // namespace ElfApi
