// The records of one code breakpoint, data breakpoint and tracepoint each,
// copied freely between the breakpoint list, its views, the dialogs and the
// command handlers. "None" lies inside a record (address all ones, a null
// location, data breakpoint state BP_STATE_UNKNOWN), never in a null pointer.
// Data breakpoint and tracepoint records are the engine's WP and TP with
// operations and no member added, so jobs and lists copy them byte for byte.
#pragma once

#include "core/EnumTable.h"
#include "device/BreakpointRecords.h"
#include "symbols/store/SrcLoc.h"

#include <QList>
#include <QString>
#include <QStringList>

// A stretch of a description that is a keyword or a value, counted in
// characters: the views draw each kind in its own colour.
struct DescriptionSpan {
  int start;
  int length;
  bool keyword;
};

struct BreakpointConditionSettings {
  QString condition;
  QString taskName;
  bool triggerOnChange = false;
  bool reloadSkip = false;
  U32 skipCount = 0;
};

struct BreakpointScriptTexts {
  QString consoleMessage;
  QString popupMessage;
  QString scriptCallback;
};

struct BreakpointRecord {
  U64 address = ~0ull;  // all ones: none; texts and jobs use the low 32 bits
  CSrcLoc location;
  BP_TYPES permittedType = BP_TYPE_ANY;
  BP_TYPES actualType = BP_TYPE_HARD;
  BP_STATES state = BP_STATE_OFF;
  U64 hitCount = 0;
  U64 lastConditionValue = ~0ull;  // all ones: no value yet
  QString condition;
  QString taskName;  // a task number or name
  bool triggerOnChange = false;
  bool reloadSkip = false;
  U32 skipCount = 0;
  QString consoleMessage;
  QString popupMessage;
  QString scriptCallback;
  QString sourceText;    // the line's text or the instruction's, blanks simplified
  bool derived = false;  // an address breakpoint at a source breakpoint's code address

  // The keys of a user-file line, by number. "Actual Impl." and "Source"
  // are read but never written.
  enum UserFileKey : int {
    kUserFileLocation = 0,  // "Breakpoint"
    kUserFilePermittedType,
    kUserFileActualType,
    kUserFileState,
    kUserFileCondition,
    kUserFileTriggerOnChange,
    kUserFileTaskName,
    kUserFileSkipCount,
    kUserFileReloadSkip,
    kUserFileConsoleMsg,
    kUserFilePopupMsg,
    kUserFileScriptCallback,
    kUserFileSource,
    kUserFileKeyCount
  };

  BreakpointRecord();
  BreakpointRecord(U32 address, BP_STATES state, BP_TYPES permitted);
  explicit BreakpointRecord(const CSrcLoc& location);
  // The fields a user-file line names (FromUserFileLine).
  explicit BreakpointRecord(const QString& line);

  bool IsSourceBreakpoint() const { return location.IsUsable(); }
  bool IsAddressBreakpoint() const { return !IsSourceBreakpoint() && address != ~0ull; }
  bool NamesBreakpoint() const { return IsSourceBreakpoint() || address != ~0ull; }
  // (file + 713) * 31 + line in 32 bits; the model's key of a source breakpoint.
  static U32 SourceKey(const CSrcLoc& location) { return (location.file + 713u) * 31u + location.line; }
  // Whether the engine should ask for a verdict before a halt here counts.
  bool HasHaltFilter() const { return skipCount > 0 || !taskName.isEmpty() || !condition.isEmpty(); }

  // A copy on the address with a null location: a source breakpoint's
  // properties for each of its addresses.
  BreakpointRecord WithAddress(U64 address) const;
  // Each of address, state, permitted type, condition, trigger on change,
  // reload skip, skip count, task name and the three action texts still at
  // its default takes the other record's value.
  void FillUnset(BreakpointRecord other);
  BreakpointConditionSettings GetConditionSettings() const;
  BreakpointScriptTexts GetScriptCallbackTexts() const;
  QString GetSourceText() const { return sourceText; }

  // True means stop. An empty condition, one that does not compile, a result
  // without name or type, or an unreadable value stop; a failing evaluation
  // resumes. Records the value's low 32 bits as the last condition value.
  // With trigger on change only a change of that value against the last
  // recorded one stops; the first value only records.
  bool TestCondition();

  // Enumeration fields from text: the low 8 bits of ParseEnumValue in
  // range, else the fallback, a warning and false.
  bool SetPermittedType(const QString& text);
  bool SetState(const QString& text);

  // The address (8 digits) for an address breakpoint, else "file.c:42".
  QString GetLocationDisplayText() const;
  QString GetLocationText() const;
  // The sentence of the extras, with its keyword and value stretches.
  QString GetDescription(QList<DescriptionSpan>* spans = nullptr) const;

  // The user-file line: "key=value" parts joined by ", ", each only when its
  // value differs from a default record's; a value holding a comma is
  // quoted. The reader cuts parts at commas outside double quotes; a part
  // without "=" is reported and skipped, unknown keys are ignored.
  QString ToUserFileLine() const;
  static BreakpointRecord FromUserFileLine(const QString& line);
  // One key's value text as the line carries it; empty for an unknown key.
  QString GetUserFileValue(int key) const;
  // Stores one value text as read from a line; "Source" and unknown keys
  // change nothing.
  void SetUserFileValue(int key, const QString& value);
};

struct DataBreakpointRecord : WP {
  // State BP_STATE_UNKNOWN (none), write access of any size, no value condition.
  DataBreakpointRecord();
  DataBreakpointRecord(const WP& other) : WP(other) {}  // NOLINT: the engine's records are ours

  // A record on the memory of a symbol expression; the default record when
  // it names a function or has no memory location.
  static DataBreakpointRecord FromSymbol(const QString& expression, BP_STATES state, U32 accessType, U32 accessSize,
                                         U32 matchValue, U64 valueMask);
  // The arguments of a Break data breakpoint command: form 0 (hexadecimal
  // address and mask), 1 (symbol expression) or 2 (location text); -1 no
  // address, -2 a bad mask, -(n + 1) ... -(n + 4) a bad access type, access
  // size, match value or value mask (n = 2 for form 0, else 1).
  static int FromCommandArgs(DataBreakpointRecord& out, const QStringList& args);
  // The form of a location text as FromCommandArgs reads it, with its
  // address; -1 when it names nothing. A name is an expression before it is
  // a number: a variable adc is not the address 0xADC.
  static int ReadLocationText(const QString& text, U32* address);
  // Every field the arguments give equals this record's.
  bool MatchesCommandArgs(const QStringList& args) const;
  QString GetSymbolText() const;
  // [symbol] or [address, mask], then access type and size names, match
  // value and value mask.
  QStringList GetCommandArgs() const;
  bool Exists() const { return State != BP_STATE_UNKNOWN; }

  bool SetState(const QString& text);
  bool SetAccessSize(const QString& text);
  bool SetAccessType(const QString& text);

  QString GetLocationDisplayText() const;
  QString GetLocationText() const;
  // "Read/Write, 4 Bytes" and the address and value conditions.
  QString GetConditionText() const;

  enum UserFileKey : int {
    kUserFileLocation = 0,  // "DataBreakpoint"
    kUserFileAddrMask,
    kUserFileAccessType,
    kUserFileAccessSize,
    kUserFileMatchValue,
    kUserFileValueMask,
    kUserFileState,
    kUserFileKeyCount
  };
  // The user-file line, as for code breakpoints. A location text that names
  // nothing the program has gives state BP_STATE_UNKNOWN (no data
  // breakpoint) and a warning, whatever state the line gives.
  QString ToUserFileLine() const;
  static DataBreakpointRecord FromUserFileLine(const QString& line);
  QString GetUserFileValue(int key) const;
  // A location keeps an expression's text as the symbol text; an address or
  // a source location clears it.
  void SetUserFileValue(int key, const QString& value);
};
static_assert(sizeof(DataBreakpointRecord) == sizeof(WP), "data breakpoint records copy byte for byte");

struct TracepointRecord : TP {
  // All zero, address all ones (none).
  TracepointRecord();
  TracepointRecord(const TP& other) : TP(other) {}  // NOLINT

  bool Exists() const { return Addr != ~0ull; }
  bool IsStop() const { return Operation != TP_OP_START; }

  bool SetOperation(const QString& text);
  bool SetState(const QString& text);

  // The source line for one set from a source location, else 0x and 8 digits.
  QString GetLocationDisplayText() const;
  QString GetLocationText() const;
  QString GetDescription() const { return QString(); }

  enum UserFileKey : int {
    kUserFileLocation = 0,  // "Tracepoint"
    kUserFileOperation,     // "Type"
    kUserFileState,
    kUserFileKeyCount
  };
  // The user-file line, as for code breakpoints. A location that names no
  // code leaves the address all ones (no tracepoint) and gives a warning.
  QString ToUserFileLine() const;
  static TracepointRecord FromUserFileLine(const QString& line);
  QString GetUserFileValue(int key) const;
};
static_assert(sizeof(TracepointRecord) == sizeof(TP), "tracepoint records copy byte for byte");
