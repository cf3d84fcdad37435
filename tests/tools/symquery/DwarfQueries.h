// The debug-information queries of symquery.
#pragma once

#include "symbols/elf/ElfEntry.h"

#include <string>
#include <vector>

// The entry a command-line name stands for; null when none.
ELF_ENTRY* FindNamedEntry(ELF_FILE* file, const std::string& name);

// Queries on one entry; 0, or 2 for bad arguments.
int QuerySizeof(ELF_FILE* file, ELF_ENTRY* entry, const std::vector<std::string>& args);
int QueryLocation(ELF_FILE* file, ELF_ENTRY* entry, const std::vector<std::string>& args);
int QueryRanges(ELF_FILE* file, ELF_ENTRY* entry, const std::vector<std::string>& args);
int QueryDecl(ELF_FILE* file, ELF_ENTRY* entry, const std::vector<std::string>& args);
int QueryTypeName(ELF_FILE* file, ELF_ENTRY* entry, const std::vector<std::string>& args);
int QueryMembers(ELF_FILE* file, ELF_ENTRY* entry, const std::vector<std::string>& args);
int QueryArray(ELF_FILE* file, ELF_ENTRY* entry, const std::vector<std::string>& args);

// Queries on the file.
int QueryFrame(ELF_FILE* file, const std::vector<std::string>& args);
int QueryMacros(ELF_FILE* file, const std::vector<std::string>& args);
int QueryLines(ELF_FILE* file, const std::vector<std::string>& args);
int QueryReloc(ELF_FILE* file, const std::vector<std::string>& args);
int QueryRelocSym(ELF_FILE* file, const std::vector<std::string>& args);
int QuerySegBytes(ELF_FILE* file, const std::vector<std::string>& args);
