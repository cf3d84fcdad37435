// What the program data files and the file finder ask of the symbol store,
// which sits above them and installs these answers. Until it does there is
// no program file and no source file.
#pragma once

#include "core/Types.h"

#include <QString>

struct ELF_FILE;

// Every entry may be null; each takes the store's lock itself.
struct SYMBOL_STORE_ACCESS {
  QString (*GetProgramPath)();
  ELF_FILE* (*GetProgramFile)();
  // The identifier of a source file of the program; 0xFFFFFFFF when none.
  U32 (*GetSrcFileId)(const QString& path);
  QString (*GetSrcFilePath)(U32 id);
};

// The table stays the caller's; null removes it.
void SetSymbolStoreAccess(const SYMBOL_STORE_ACCESS* access);

namespace StoreAccess {

QString GetProgramPath();
ELF_FILE* GetProgramFile();
U32 GetSrcFileId(const QString& path);
QString GetSrcFilePath(U32 id);

}  // namespace StoreAccess
