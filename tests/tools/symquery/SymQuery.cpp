// symquery [--align N] [--sp N] [--no-debug] FILE QUERY [ARGS...]
//
// Opens FILE with the ELF engine, as the program's load does, and answers one
// query on standard output:
//   header              key/value lines: class, byteorder, type, machine, entry,
//                       segments, sections, symbols, functions, units
//   sections            NAME 0xADDR 0xOFFSET 0xSIZE TYPE FLAGS
//   segments            TYPE 0xOFFSET 0xVADDR 0xPADDR 0xFILESZ 0xMEMSZ FLAGS
//   symbols             0xVALUE SIZE TYPE BIND NAME
//   funcs               0xSTART 0xSIZE NAME
//   symat ADDR...       the function at each address, or "-"
// Empty or unreadable names print as "-". A file the engine refuses gives its
// numbered message on standard error and exit status 1; a bad command line 2.
#include "core/ErrorTable.h"
#include "device/CoreModule.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfSymbols.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void PrintReport(const ELF_REPORT* report)
{
  ErrorTableRecord record;
  const char* text = ERR_FormatReport(report, &record) == 0 ? record.text : report->text;
  if (text && *text)
    std::fprintf(stderr, "%s\n", text);
}

const char* Name(const char* name)
{
  return name && *name ? name : "-";
}

bool ParseNumber(const char* text, U32* value)
{
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 0);
  if (!*text || *end || v > 0xFFFFFFFFull)
    return false;
  *value = static_cast<U32>(v);
  return true;
}

int Usage()
{
  std::fprintf(stderr,
               "usage: symquery [--align N] [--sp N] [--no-debug] FILE "
               "header|sections|segments|symbols|funcs|symat ADDR...\n");
  return 2;
}

void Header(ELF_FILE* file)
{
  const ELF_HEADER* h = ELF_GetHeader(file);
  std::printf("class %u\nbyteorder %u\ntype %u\nmachine %u\nentry 0x%x\n", ELF_GetFileClass(file),
              ELF_GetByteOrder(file), h->e_type, h->e_machine, ELF_GetEntryPoint(file));
  std::printf("segments %u\nsections %u\nsymbols %u\nfunctions %u\nunits %u\n",
              ELF_GetSegmentCount(file), ELF_GetSectionCount(file), ELF_GetSymCount(file),
              ELF_GetFuncSymCount(file), ELF_GetUnitCount(file));
}

void Sections(ELF_FILE* file)
{
  for (U32 i = 0; i < ELF_GetSectionCount(file); ++i)
    std::printf("%s 0x%x 0x%x 0x%x %u %u\n", Name(ELF_GetSectionName(file, i)),
                ELF_GetSectionAddr(file, i), ELF_GetSectionOffset(file, i), ELF_GetSectionSize(file, i),
                ELF_GetSectionType(file, i), ELF_GetSectionFlags(file, i));
}

void Segments(ELF_FILE* file)
{
  for (U32 i = 0; i < ELF_GetSegmentCount(file); ++i) {
    const ELF_PROGRAM_HEADER* p = ELF_GetSegmentHeader(file, i);
    std::printf("%u 0x%x 0x%x 0x%x 0x%x 0x%x %u\n", p->p_type, p->p_offset, p->p_vaddr, p->p_paddr,
                p->p_filesz, p->p_memsz, p->p_flags);
  }
}

void Symbols(ELF_FILE* file)
{
  for (U32 i = 0; i < ELF_GetSymCount(file); ++i) {
    const ELF_SYMBOL* s = ELF_GetSymEntry(file, i);
    std::printf("0x%x %u %u %u %s\n", s->st_value, s->st_size, s->st_info & 15u, s->st_info >> 4u,
                Name(ELF_GetSymName(ELF_MakeSymHandle(file, static_cast<I32>(i)))));
  }
}

void Funcs(ELF_FILE* file)
{
  for (U32 pos = 0; pos < ELF_GetFuncSymCount(file); ++pos) {
    const I32 index = ELF_GetFuncSym(file, static_cast<I32>(pos));
    const ELF_SYMBOL* s = ELF_GetSymEntry(file, static_cast<U32>(index));
    std::printf("0x%x 0x%x %s\n", s->st_value, s->st_size,
                Name(ELF_GetSymName(ELF_MakeSymHandle(file, index))));
  }
}

int SymAt(ELF_FILE* file, int argc, char** argv)
{
  for (int i = 0; i < argc; ++i) {
    U32 address = 0;
    if (!ParseNumber(argv[i], &address)) {
      std::fprintf(stderr, "symquery: bad address '%s'\n", argv[i]);
      return 2;
    }
    const I32 index = ELF_FindSymByAddr(file, address, true);
    std::printf("%s\n", index < 0 ? "-" : Name(ELF_GetSymName(ELF_MakeSymHandle(file, index))));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  // A Cortex-M core, as its core support plug-in describes it.
  U32 alignment = 2;
  U32 spRegister = 13;
  bool withDebugInfo = true;
  int arg = 1;
  for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
    const std::string option = argv[arg];
    if (option == "--no-debug") {
      withDebugInfo = false;
    } else if ((option == "--align" || option == "--sp") && arg + 1 < argc) {
      if (!ParseNumber(argv[++arg], option == "--align" ? &alignment : &spRegister))
        return Usage();
    } else {
      return Usage();
    }
  }
  if (argc - arg < 2)
    return Usage();
  const char* path = argv[arg];
  const std::string query = argv[arg + 1];
  const bool known = query == "header" || query == "sections" || query == "segments" ||
                     query == "symbols" || query == "funcs" || query == "symat";
  if (!known)
    return Usage();

  ERR_Init();
  ELF_ReportCallback = PrintReport;
  CORE_STATIC_INFO core{};
  core.instAlignment = alignment;
  core.spIndex = spRegister;
  Core::SetStaticInfo(core);
  // The load hands the file to the core support module right after the open.
  ELF_FILE* file = ELF_Open(path, withDebugInfo);
  if (!file)
    return 1;
  Core::SetProgramFile(file);

  int status = 0;
  if (query == "header")
    Header(file);
  else if (query == "sections")
    Sections(file);
  else if (query == "segments")
    Segments(file);
  else if (query == "symbols")
    Symbols(file);
  else if (query == "funcs")
    Funcs(file);
  else
    status = SymAt(file, argc - arg - 2, argv + arg + 2);
  ELF_Close(file);
  return status;
}
