// The instruction trace as a CSV file: the function blocks of the trace view
// from the halted PC backwards, one instruction a line, an empty line between
// blocks. Fields follow RFC 4180, so a spreadsheet or Python's csv module
// reads back names and source lines that hold commas or quotes. GUI thread
// only: the writer processes events once per block.
#pragma once

#include "core/AddrRange.h"
#include "core/Types.h"

#include <QString>

class CFuncBlockList;

// The header line, without its line end.
extern const char kInstTraceCsvHeader[];

// Walks every region of the program image (Core::GetImage) into the
// instruction text cache, so that each line is built from cached text: the
// regions as address ranges.
QAddrRanges AnalyzeInstTraceImage();

// Writes the header and at most maxRows instruction lines of the blocks
// (block 0, holding the halted PC, first; each newest first) to the file,
// analysing the program image first. The instruction lines written; -1 when
// the path is unusable or the file cannot be written, which is reported on
// the console and in the log.
I64 WriteInstTraceCsv(const QString& path, const CFuncBlockList& blocks, U64 maxRows);
