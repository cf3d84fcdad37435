// Closing the program file: the engine's file, then every table of the store.
#include "symbols/store/ElfApi.h"

#include "core/NumberText.h"
#include "symbols/elf/Elf.h"
#include "symbols/store/StoreLock.h"
#include "symbols/store/StoreTables.h"

#include <QDateTime>
#include <QDebug>

namespace ElfApi {

void Close()
{
  SymbolStoreLocker lock;
  const qint64 start = QDateTime::currentMSecsSinceEpoch();
  // The engine refuses while one of its own open or close steps runs.
  if (Store.ProgramFile && ELF_IsOpen(Store.ProgramFile))
    ELF_Close(Store.ProgramFile);
  const qint64 closed = QDateTime::currentMSecsSinceEpoch();
  Store.IsProgramLoaded = false;
  const U32 language = Store.SrcLanguage;
  Store = StoreTables();
  Store.SrcLanguage = language;
  const qint64 done = QDateTime::currentMSecsSinceEpoch();
  qDebug().noquote() << "ELF_Close() after ms: " << FormatDecimalInt(static_cast<int>(closed - start), true);
  qDebug().noquote() << "ELF-API Wrapper deinitialized after ms: "
                     << FormatDecimalInt(static_cast<int>(done - start), true);
}

}  // namespace ElfApi
