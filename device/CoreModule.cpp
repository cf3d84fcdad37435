#include "device/CoreModule.h"

#include "symbols/elf/Elf.h"

#include <atomic>

bool CoreModuleInitialised = false;

namespace {

std::atomic<U32> instAlignment{2};
std::atomic<U32> spRegIndex{0};
std::atomic<ELF_FILE*> programFile{nullptr};

}  // namespace

namespace Core {

void SetStaticCoreValues(U32 alignment, U32 spIndex)
{
  instAlignment.store(alignment);
  spRegIndex.store(spIndex);
  CoreModuleInitialised = true;
}

U32 GetInstAlignment()
{
  return instAlignment.load();
}

U32 GetSpRegIndex()
{
  return spRegIndex.load();
}

I32 SetProgramFile(ELF_FILE* file)
{
  if (!file)
    return -1;
  programFile.store(file);
  ELF_SetInstAlignment(instAlignment.load());
  ELF_SetSpRegIndex(spRegIndex.load());
  return 0;
}

ELF_FILE* GetProgramFile()
{
  return programFile.load();
}

}  // namespace Core
