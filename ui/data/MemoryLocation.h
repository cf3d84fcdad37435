// Where a memory window goes from text ("0x20000000", "main", "R13", an
// expression): the main window resolves the text to a data location (it lies
// above this library and installs its resolver); only a location read
// directly gives an address.
#pragma once

#include "core/Types.h"

#include <QString>

#include <functional>

struct ELF_SYM_LOC;

using MemoryLocationResolver = std::function<bool(const QString& text, ELF_SYM_LOC* location, U32* size)>;

void SetMemoryLocationResolver(MemoryLocationResolver resolver);
// Memory gives its address, a register its value in the top frame, a
// constant its value; size gets the location's size.
bool ParseMemoryLocation(const QString& text, U64* address, U32* size);
