// The symbol store: the namespace ElfApi of free functions over the tables
// built from the one open program file (StoreTables.h). Every operation here
// takes SymbolStoreLock for its whole run and returns a copy; a lookup that
// finds nothing returns the null value of its type (0 handle, empty CSrcLoc,
// -1 address, {0, 0} range, 65535 tag, empty list) and reports no error.
#pragma once

#include "core/AddrRange.h"
#include "symbols/store/SrcLoc.h"
#include "symbols/store/StoreTables.h"

namespace ElfApi {

// Closes the program file and empties every table of the store; safe on an empty store.
void Close();

}  // namespace ElfApi
