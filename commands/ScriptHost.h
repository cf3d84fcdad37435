// The host of the project script: one interpreter per process over a data
// area of 1,000,000 bytes. It parses the project file, makes every command
// with a script entry callable under its name and older name, knows the
// shared constants, calls script functions by name within a bounded call
// level and parameter count, runs the fifteen event functions by id, and
// keeps the last error. State is static; GUI thread only.
#pragma once

#include "core/Types.h"

#include <QString>

#include <functional>

namespace KScript {

enum : U32 {
  DATA_AREA_SIZE = 1000000,
  MAX_CALL_LEVEL = 11,
  MAX_PARAMS = 7,
};

// Replaces the interpreter with one for the text: 0, or -1 (last error set;
// no interpreter, the text kept). Refused while a script function runs: its
// memory would be freed under it.
int Parse(const QString& text);
// Parses the file's text; -1 with "file not found" when it is no regular file.
int LoadFile(const QString& path);
// Loads a project file and checks that it defines OnProjectLoad.
int Load(const QString& path);
// Writes the text (the current script text when empty) with CR LF line ends
// and makes the path the project's; 0.
int Save(const QString& path, const QString& text);
bool IsFileChanged();
// 1 when the file changed and was loaded again; 0 otherwise, also while a
// script function runs (the next focus tries again).
int ReloadIfChanged();

// 0 success (or refused because the script is closing), -1 no interpreter
// or a failure at run time, -2 no such function, -3 no name for the event,
// -4 the script did not parse, -5 the call level is full, -6 too many
// parameters. result, when given, is set to 0 and then to the return value.
int CallFunction(const QString& name, U32 id, U32 count, const U64* params, U64* result);
int CallEventFunction(U32 id);
bool HasEventFunction(U32 id);

// An int constant for the interpreter when one exists: a constant of that
// name takes the value, else one is appended when the heap has room. The
// name must outlive the interpreter. 0 or -1.
int AddConstant(const char* name, U32 value);

// The last error with white space simplified, dots removed and " at line N"
// appended when the interpreter gave a line.
QString GetLastError();
// Sets a failure's text without a line, as a refused call does.
void SetLastError(const QString& text);
// Clears the last error and the parse-failure flag.
void ClearError();
// The parse-failure flag: the script did not parse, or a function failed.
bool IsErrorPending();

QString GetFilePath();
QString GetDirectory();
void SetFilePath(const QString& path);
// The text last parsed, also one that did not parse.
QString GetScriptText();

// The script must not run: a project is being opened. Load clears it.
void MarkClosing();
bool IsClosing();
U32 GetCallLevel();
// The event id (or the name's hash) of the function running; -1 for none.
int GetRunningId();

// Whether a text argument of a command lies in the data area and ends
// there; otherwise logs "Invalid command argument in command "X": 0x.. (..)"
// with the command's dotted name ("File.Open").
bool CheckArgPointer(const void* text, const char* entryName);
// "KAPI::FileOpenGen" gives "FileOpen".
QString GetCommandOfEntryPoint(const char* entryName);

// Drops the interpreter and every state but the project path.
void Reset();

// ---- A script that keeps the program waiting ----
// A function that has let the program handle no event for kStopOfferDelayMs
// is offered for stopping: `offer` runs with the name of the function called
// from outside the script, then again every kStopOfferIntervalMs of the
// script's running, until that call ends and `withdraw` runs. The offer
// handles the program's pending events and may call RequestStop. Either
// function may be empty.
enum : int { kStopOfferDelayMs = 1500, kStopOfferIntervalMs = 20 };
void SetStopOffer(std::function<void(const QString& function)> offer, std::function<void()> withdraw);
// Ends the running script at its next loop pass or call with an error of
// that text, which the console gives with the line and file it stopped at.
// `returned`, when given, runs once the call from outside the script has
// returned, at once while no script runs.
void RequestStop(const QString& text, std::function<void()> returned = {});
// Whether the last call from outside the script ended by RequestStop.
bool WasStopped();
// A command that waits for the target inside a script call handles no user
// input: once it has waited kStopOfferDelayMs the function is offered for
// stopping as above. True once a stop has been asked for: the command ends
// its wait, and the script stops at its next statement.
bool OfferStopDuringWait(qint64 waitedMs);

}  // namespace KScript
