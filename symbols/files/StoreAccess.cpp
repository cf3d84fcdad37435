/*
 * Forwards questions about the open program to a table of functions installed at run time. Each
 * call loads the table pointer once and tests both it and the entry, so a missing answer becomes
 * an empty string, null or 0xFFFFFFFF.
 */
#include "symbols/files/StoreAccess.h"

#include <atomic>

namespace {

std::atomic<const SYMBOL_STORE_ACCESS*> g_access{nullptr};

const SYMBOL_STORE_ACCESS* Access()
{
  // Pairs with the release store in SetSymbolStoreAccess: a thread that sees the pointer also sees
  // the entries written before it was installed.
  return g_access.load(std::memory_order_acquire);
}

}  // namespace

void SetSymbolStoreAccess(const SYMBOL_STORE_ACCESS* access)
{
  g_access.store(access, std::memory_order_release);
}

namespace StoreAccess {

QString GetProgramPath()
{
  const SYMBOL_STORE_ACCESS* a = Access();
  return a && a->GetProgramPath ? a->GetProgramPath() : QString();
}

ELF_FILE* GetProgramFile()
{
  const SYMBOL_STORE_ACCESS* a = Access();
  return a && a->GetProgramFile ? a->GetProgramFile() : nullptr;
}

U32 GetSrcFileId(const QString& path)
{
  const SYMBOL_STORE_ACCESS* a = Access();
  return a && a->GetSrcFileId ? a->GetSrcFileId(path) : 0xFFFFFFFF;
}

QString GetSrcFilePath(U32 id)
{
  const SYMBOL_STORE_ACCESS* a = Access();
  return a && a->GetSrcFilePath ? a->GetSrcFilePath(id) : QString();
}

}  // namespace StoreAccess
