// symquery [--align N] [--sp N] [--threads N] [--no-debug] FILE QUERY [ARGS...]
//
// Opens FILE with the ELF engine, as the program's load does, and answers one
// query on standard output (--threads: the threads reading the debug
// information, 0 for one per processor as the program does):
//   header              key/value lines: class, byteorder, type, machine, entry,
//                       segments, sections, symbols, functions, units
//   sections            NAME 0xADDR 0xOFFSET 0xSIZE TYPE FLAGS
//   segments            TYPE 0xOFFSET 0xVADDR 0xPADDR 0xFILESZ 0xMEMSZ FLAGS
//   symbols             0xVALUE SIZE TYPE BIND NAME
//   funcs               0xSTART 0xSIZE NAME
//   symat ADDR...       the function at each address, or "-"
//   sizeof NAME         decimal byte size of an entry
//   location NAME [PC]  location text, then per piece: KIND 0xADDRESS REGISTER
//                       OFFSET 0xVALUE SIZE BASEKIND 0xBASEADDRESS BASEREGISTER
//                       BASEOFFSET
//   ranges NAME         0xSTART 0xEND lines
//   decl NAME           FILE:LINE of the declaration
//   typename NAME       the entry's type name
//   members NAME        per member of its type: NAME OFFSET SIZE BITPOSITION BITSIZE
//   array NAME          TOTAL ELEMENTSIZE COUNT DIMENSIONS...
//   frame PC            "cfa RULE", then "rN RULE" for each register that does
//                       not keep its caller's value ("none" without a rule)
//   macros              FILE LINE DEFINITION lines
//   lines               0xADDRESS LINE COLUMN PATH lines
//   reloc TEXT OFFSET ADDR...  adds a relocation region: "region 0xSTART 0xEND",
//                       then 0xADDR 0xRELOCATED 0xMAPPEDBACK per address
//   relocsym ADDR...    NAME 0xVALUE of the relocation at each address, or "-"
//   segbytes START END  the program bytes in hexadecimal, or "-"
//   load, addr2line, infoline FILE:LINE, find NAME, parse-location TEXT,
//   symbol NAME [DEPTH] answered by the symbol store: see StoreQueries.cpp
//   parse EXPR, typedesc TEXT  answered without a program (FILE may be "-"):
//                       see ValueQueries.cpp
//   batch               queries from standard input, one a line with tab-separated
//                       fields; each answer follows its query line echoed with "> "
//                       ("?" for a query that fails); store queries but addr2line
//                       and load are answered from one load of the store; with
//                       FILE "-" only the queries that need no program
// Entry names are explained in DwarfQueries.cpp. Information texts of the
// load go to standard error. Empty or unreadable names print as "-". A file
// the engine refuses gives its numbered message on standard error and exit
// status 1; a bad command line or an unknown entry 2.
#include "core/ErrorTable.h"
#include "device/CoreModule.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfSymbols.h"
#include "symbols/store/ElfApi.h"
#include "tests/tools/symquery/DwarfQueries.h"
#include "tests/tools/symquery/StoreQueries.h"
#include "tests/tools/symquery/ValueQueries.h"
#include "tests/support/SanitizerDefaults.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

void PrintReport(const ELF_REPORT* report)
{
  ErrorTableRecord record;
  const char* text = ERR_FormatReport(report, &record) == 0 ? record.text : report->text;
  if (!text || !*text)
    return;
  // A library error also names the failing call and the library's own text.
  if (report->function || (report->code == 24 || report->code == 25))
    std::fprintf(stderr, "%s (%s: %s)\n", text, report->function ? report->function : "-",
                 report->text ? report->text : "-");
  else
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
               "usage: symquery [--align N] [--sp N] [--threads N] [--no-debug] FILE "
               "header|sections|segments|symbols|funcs|symat|sizeof|location|ranges|decl|typename|"
               "members|array|frame|macros|lines|reloc|relocsym|segbytes|"
               "load|addr2line|infoline|find|parse-location|symbol|parse|typedesc ...\n");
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
  std::printf("dwarffunctions %u\nglobals %u\ntypes %u\ninlines %u\nnamespaces %u\nlanguage %u\n",
              ELF_GetFuncCount(file), ELF_GetGlobalVarCount(file), ELF_GetTypeCount(file),
              ELF_GetInlineCount(file), ELF_GetNamespaceCount(file), ELF_GetSourceLanguage(file));
  const char* mainName = ELF_GetSymName(ELF_GetMainFuncHandle(file));
  std::printf("main %s\n", Name(mainName));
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

int SymAt(ELF_FILE* file, const std::vector<std::string>& args)
{
  for (const std::string& a : args) {
    U32 address = 0;
    if (!ParseNumber(a.c_str(), &address)) {
      std::fprintf(stderr, "symquery: bad address '%s'\n", a.c_str());
      return 2;
    }
    const I32 index = ELF_FindSymByAddr(file, address, true);
    std::printf("%s\n", index < 0 ? "-" : Name(ELF_GetSymName(ELF_MakeSymHandle(file, index))));
  }
  return 0;
}

// The next line of a batch and its tab-separated fields; false at the end.
bool ReadBatchQuery(std::string* text, std::vector<std::string>* fields)
{
  char line[4096];
  if (!std::fgets(line, sizeof line, stdin))
    return false;
  *text = line;
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r'))
    text->pop_back();
  fields->clear();
  for (size_t start = 0;;) {
    const size_t tab = text->find('\t', start);
    fields->push_back(text->substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos)
      return true;
    start = tab + 1;
  }
}

// A batch without a program: only the queries that need none are answered.
int RunBatchWithoutProgram()
{
  std::string text;
  std::vector<std::string> fields;
  while (ReadBatchQuery(&text, &fields)) {
    std::printf("> %s\n", text.c_str());
    const std::vector<std::string> args(fields.begin() + 1, fields.end());
    if (!IsValueQuery(fields[0], args) || RunValueQuery(fields[0], args) != 0)
      std::printf("?\n");
  }
  return 0;
}

typedef int (*EntryQuery)(ELF_FILE*, ELF_ENTRY*, const std::vector<std::string>&);
typedef int (*FileQuery)(ELF_FILE*, const std::vector<std::string>&);

const std::map<std::string, EntryQuery> kEntryQueries = {
  {"sizeof", QuerySizeof}, {"location", QueryLocation}, {"ranges", QueryRanges}, {"decl", QueryDecl},
  {"typename", QueryTypeName}, {"members", QueryMembers}, {"array", QueryArray}};
const std::map<std::string, FileQuery> kFileQueries = {
  {"frame", QueryFrame}, {"macros", QueryMacros}, {"lines", QueryLines}, {"reloc", QueryReloc},
  {"relocsym", QueryRelocSym}, {"segbytes", QuerySegBytes}};

bool Known(const std::string& query, const std::vector<std::string>& args)
{
  if (kEntryQueries.count(query))
    return !args.empty();
  return query == "header" || query == "sections" || query == "segments" || query == "symbols" ||
         query == "funcs" || query == "symat" || kFileQueries.count(query);
}

int Run(ELF_FILE* file, const std::string& query, const std::vector<std::string>& args)
{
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
  else if (query == "symat")
    return SymAt(file, args);
  else if (kFileQueries.count(query))
    return kFileQueries.at(query)(file, args);
  else if (ELF_ENTRY* entry = FindNamedEntry(file, args[0]))
    return kEntryQueries.at(query)(file, entry, std::vector<std::string>(args.begin() + 1, args.end()));
  else {
    std::fprintf(stderr, "symquery: no entry '%s'\n", args[0].c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  // A Cortex-M core, as its core support plug-in describes it.
  U32 alignment = 2;
  U32 spRegister = 13;
  U32 threads = 0;
  bool withDebugInfo = true;
  int arg = 1;
  for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
    const std::string option = argv[arg];
    if (option == "--no-debug") {
      withDebugInfo = false;
    } else if ((option == "--align" || option == "--sp" || option == "--threads") && arg + 1 < argc) {
      U32* value = option == "--align" ? &alignment : option == "--sp" ? &spRegister : &threads;
      if (!ParseNumber(argv[++arg], value))
        return Usage();
    } else {
      return Usage();
    }
  }
  if (argc - arg < 2)
    return Usage();
  const char* path = argv[arg];
  const std::string query = argv[arg + 1];
  const std::vector<std::string> rest(argv + arg + 2, argv + argc);
  if (IsValueQuery(query, rest))
    return RunValueQuery(query, rest);
  if (query == "batch" && std::strcmp(path, "-") == 0)
    return RunBatchWithoutProgram();
  const bool storeQuery = IsStoreQuery(query, rest);
  if (query != "batch" && !storeQuery && !Known(query, rest))
    return Usage();

  ERR_Init();
  ELF_SetLoadThreads(threads);
  ELF_ReportCallback = PrintReport;
  CORE_STATIC_INFO core{};
  core.instAlignment = alignment;
  core.spIndex = spRegister;
  Core::SetStaticInfo(core);
  if (storeQuery)
    return RunStoreQuery(path, query, rest);
  // The load hands the file to the core support module right after the open.
  ELF_FILE* file = ELF_Open(path, withDebugInfo);
  if (!file)
    return 1;
  Core::SetProgramFile(file);

  int status = 0;
  if (query == "batch") {
    // One query a line, its fields separated by tabs; each answer follows
    // the query line echoed with "> ".
    int storeLoaded = 0;  // 1 loaded, -1 refused
    std::string text;
    std::vector<std::string> fields;
    while (ReadBatchQuery(&text, &fields)) {
      std::printf("> %s\n", text.c_str());
      const std::vector<std::string> args(fields.begin() + 1, fields.end());
      // Store queries load the program into the store once; the two that
      // read standard input or print the load cannot run here.
      if (IsStoreQuery(fields[0], args) && fields[0] != "addr2line" && fields[0] != "load") {
        if (storeLoaded == 0)
          storeLoaded = LoadStore(path, false) == 0 ? 1 : -1;
        if (storeLoaded < 0 || AnswerStoreQuery(fields[0], args) != 0)
          std::printf("?\n");
        continue;
      }
      if (fields[0].empty() || fields[0] == "batch" || !Known(fields[0], args) || Run(file, fields[0], args) != 0)
        std::printf("?\n");
    }
    if (storeLoaded > 0)
      ElfApi::Close();
  } else {
    status = Run(file, query, rest);
  }
  ELF_Close(file);
  return status;
}
