// The four output files: 0 program log, 1 console log, 2 terminal capture,
// 3 time-stamp records (binary, 12-byte records {U32 store index, U64 cycles},
// little-endian). Every writer applies the same size rule: a file that has
// grown past 16,000,000 bytes is cut back to its first 16,000 bytes first, the
// time-stamp file to its first 1333 whole records (15,996 bytes).
#pragma once

#include <QByteArray>

enum OUTPUT_FILE_SLOTS {
  OUTPUT_FILE_PROGRAM_LOG = 0,
  OUTPUT_FILE_CONSOLE_LOG = 1,
  OUTPUT_FILE_TERMINAL_CAPTURE = 2,
  OUTPUT_FILE_TIMESTAMPS = 3,
  OUTPUT_FILE_SLOT_COUNT = 4
};

// (Re)opens a slot, creating or truncating the file; whether it is open.
bool OpenOutputFile(int slot, const char* path);
// Closes the slot's file and empties the slot.
void CloseOutputFile(int slot);
bool IsOutputFileOpen(int slot);
// Appends bytes under the size rule and flushes; nothing when the slot's file
// is not open.
void WriteOutputFile(int slot, const QByteArray& bytes);
void WriteTimestampRecords(QByteArray records);
