// The path every command implementation shares: its arguments packed as the
// command's texts, the command run through the command layer, the device
// jobs it scheduled waited for, and its result handed back as an int.
#pragma once

#include "commands/KapiTargetAccess.h"
#include "core/Types.h"

#include <QString>
#include <QVariant>

#include <initializer_list>

namespace KAPI {

// Argument packing.
QVariant Text(const char* text);
QVariant Decimal(I64 value);
QVariant UnsignedDecimal(U64 value);
// "0x" and eight digits.
QVariant Hex8(U32 value);
// "0x" and as many digits as the value needs.
QVariant Hex(U64 value);
// The constant's name, empty outside the map.
QVariant BreakTypeName(U32 type);
QVariant AccessTypeName(U32 type);
QVariant AccessSizeName(U32 size);
QVariant TracepointOpName(U32 operation);
QVariant ResetModeName(U32 mode);
QVariant ConnectModeName(U32 mode);

enum WaitWhen {
  WAIT_ON_SUCCESS,  // only when the command's result is 0 or more
  WAIT_ALWAYS,
};

// Up to two job types waited for in order; 0 (JT_NONE) for none.
struct JobWaits {
  U32 first = 0;
  U32 second = 0;
  WaitWhen when = WAIT_ON_SUCCESS;
  bool processEvents = false;
};

// A script entry's failure: the value an unavailable command gives, also
// given when the command ran but its target jobs were refused or failed.
constexpr I64 kCommandFailed = -1;

// Runs command n with the arguments, then waits for each job type in order.
// A job the command scheduled that was refused, failed or timed out turns a
// result of 0 or more into kCommandFailed, with an error line in the console.
I64 RunCommand(int n, std::initializer_list<QVariant> args, const JobWaits& waits = {});
// The script's int: a negative result unchanged, else its low 32 bits.
int ScriptResult(I64 result);

}  // namespace KAPI
