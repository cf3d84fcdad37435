// Code items: what the disassembly views, the export, stepping and the
// analyses ask the core support module about one address. Is an instruction
// there, how long is the item (an instruction, or a data item inside a data
// region), where are the neighbouring instructions, is a range straight-line
// code, what is the item's text, and which symbol starts there. Every answer
// is "none" (false, 0, -1) when the module is not initialised, the plug-in
// lacks the slot, or nothing is known of the address; nothing is logged.
#pragma once

#include "core/Types.h"

namespace Core {

// Symbol kinds: ELF symbol types, and two wildcards.
enum : U32 {
  kSymKindNoType = 0,
  kSymKindObject = 1,
  kSymKindFunction = 2,
  kSymKindThumbFunction = 13,
  kSymKindAnyTyped = 0xFFFFFFFE,
  kSymKindAny = 0xFFFFFFFF,
};

bool IsInstAddr(U64 address);
// The size of the data item at the address: up to the next row of the
// mapping table, at most the word size; 0 outside data regions.
U32 GetDataItemSize(U64 address);
// The nearest instruction before or after the address within the maximum
// instruction length: 0 with the address, or -1.
I32 GetPrevInstAddr(U64 address, U64* prev);
I32 GetNextInstAddr(U64 address, U64* next);
// The size of the item at the address: an instruction's length, else the
// distance to the next instruction, else the minimum instruction length.
U8 GetItemSize(U64 address);
// The item's length as the exports list it: the data item's size inside a
// data row of the mapping table, else GetItemSize.
U32 GetItemLength(U64 address);
// True when the range can be run through as one block: walked instruction
// by instruction from its start, no branch but calls (returns are branches),
// nothing else that leaves straight-line flow, and no instruction or data
// item whose entry is not known.
bool IsStraightLine(U64 start, U64 end);
// The instruction at the address returns from its function (bx lr, a pop
// or load of the PC from the stack), as far as its entry is known.
bool IsReturnInst(U64 address);
// The length cut at the first boundary inside the item: the next mapping
// row (or the end of the code), a section start, the disassembly view's
// shown address.
int ClipItemLength(U64 address, int length);
// The item's text: the bytes it covers, or <= 0. An item cut by a boundary
// is shown as data of the cut length.
int DisassembleItem(U64 address, char* text, U32 size);
int DisassembleToText(U64 address, char* text);  // text holds 128 characters

// The address the disassembly view has been asked to show; all ones for none.
void SetShownAddress(U64 address);
U64 GetShownAddress();

// The symbol of a kind at the address (with exact, starting there): its
// number with name, start and end (each out pointer may be null), or -1.
// Local labels (".L", "$", "?") are never returned.
I32 LookupSymbol(U64 address, bool exact, U32 kind, const char** name, U64* start, U64* end);
// The symbol a pointer in a data region refers to: the word at the address
// (to *word, in the target's data byte order), named by a relocation of the
// program file or by the symbol
// starting at the word's value. The symbol number; 0 when the word names
// none; -1 when the program image cannot supply the word.
I32 LookupLiteralSymbol(U64 address, bool exact, U32 kind, const char** name, U64* word, U64* end);

}  // namespace Core
