// The one reader of the location texts that commands and dialogs take: an
// address, an expression, a symbol, a source file and line. Each command
// tries its readings in an order of its own, so a name of hexadecimal digits
// only (a function named add) is that function to Break.Set but the address
// 0xADD to Debug.RunTo: the caller names its order, the reader does the rest.
// Register names are the register window's and come last where a command
// takes them; that window asks for them when the reader finds nothing.
// GUI thread only (expressions are evaluated); each store question takes the
// store's lock for its own run.
#pragma once

#include "core/Types.h"
#include "symbols/elf/ElfTypes.h"
#include "symbols/store/SrcLoc.h"
#include "values/Symbol.h"

#include <QString>

#include <functional>

// One way of reading a location text, and what it gives when it reads.
enum class LocationReading : U8 {
  None,
  HexNumber,          // the whole text a 32-bit hexadecimal number, "0x" optional: address
  AddressText,        // hexadecimal with block separators and units (ParseNumber): address
  AddressRange,       // "start,size" or "start-end": address and size
  ExpressionAddress,  // an expression whose value has a 32-bit address: address, value, symbol
  ExpressionSymbol,   // an expression whose value is a symbol of the store: symbol, value
  ExpressionData,     // an expression whose value has a data location: value and its size
  StoreLocation,      // ElfApi::ParseLocation (number, symbol, file:line with code): address, size
  FileLine,           // "file:line[:column]" (CSrcLoc::FromFileLineText): location
  SourceLine,         // CSrcLoc::FromText with symbols (file:line, address, symbol): location
  SourceFunction,     // the first function or inline expansion with code for SourceLine's location: symbol
  StoreFunction,      // the function, inline expansions included, around StoreLocation's address above 0: symbol
};

// The orders of readings, each named after what its commands look for.
enum class LocationOrder : U8 {
  // ExpressionAddress, StoreLocation: Break.Set, Break.SetEx, Break.Clear,
  // Break.Enable, Break.Disable, Trace.SetPoint (the breakpoint window's
  // ResolveLocationAddress).
  CodeAddress,
  // StoreLocation: Debug.RunTo, Debug.SetNextStatement, View.Disassembly.
  StoreLocation,
  // SourceLine: Break.SetOnSrc, Break.SetOnSrcEx, Break.ClearOnSrc,
  // Break.EnableOnSrc, Break.DisableOnSrc, View.Source.
  SourceLine,
  // HexNumber: Break.SetCmdOnAddr, the address argument of the breakpoint
  // window's actions, Trace.SetPoint's test for a symbolic location.
  HexAddress,
  // HexNumber, FileLine: Break.Edit, Break.SetType, Break.SetCommand
  // (the breakpoint model's GetBreakpoint of a text; no symbols).
  BreakpointRecord,
  // HexNumber, ExpressionAddress, StoreLocation, SourceLine: Trace.ClearPoint,
  // Trace.EnablePoint, Trace.DisablePoint (the breakpoint model's
  // GetTracepoint of a text, which accepts an address only where a
  // tracepoint is).
  Tracepoint,
  // ExpressionSymbol, SourceFunction, StoreFunction: View.CallGraph.
  Function,
  // AddressRange, AddressText, ExpressionData: View.Data, View.MemoryMap.
  DataLocation,
  // AddressText: View.Memory, Debug.SetNextPC.
  AddressText,
  // ExpressionAddress, SourceLine: where a data breakpoint watches
  // (ResolveLocationText), after the data breakpoints' own test for a name.
  DataBreakpoint,
};

struct LocationMatch {
  static constexpr U64 kNoAddress = ~0ull;

  LocationReading reading = LocationReading::None;  // None: no reading found anything
  U64 address = kNoAddress;
  U32 size = 0;                // 0: unknown
  CSrcLoc location;            // empty unless the reading gives a source location
  ELF_SYM_HANDLE symbol = 0;   // 0 unless the reading names a symbol
  CSymbol value;               // an expression's value; empty for other readings

  bool Found() const { return reading != LocationReading::None; }
  bool HasAddress() const { return address != kNoAddress; }
};

// Whether a reading's answer is the one the caller looks for; a refused
// answer lets the next reading of the order try.
using LocationAccept = std::function<bool(const LocationMatch&)>;

// The first answer, in the order's readings, that accept takes (any answer
// without accept); a match that is not Found() when none is taken. Blanks
// around the text do not count.
LocationMatch ReadLocation(const QString& text, LocationOrder order, const LocationAccept& accept = {});
