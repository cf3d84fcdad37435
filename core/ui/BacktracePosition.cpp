/*
 * Holds the current backtrace position and the address derived from it, which is all ones whenever
 * it is not valid; the selected flag is set separately.
 */
#include "core/ui/BacktracePosition.h"

#include "core/TraceStore.h"

namespace {

const U64 kNoAddress = ~U64(0);
// Trace items at or above this address mark entries that are no instruction.
const U32 kFirstNonInstructionAddress = 0xFFFFFFF0;

I64 g_index = -1;
U64 g_address = kNoAddress;
bool g_valid = false;
bool g_selected = false;

void SetAddress(U64 address, bool valid)
{
  g_address = valid ? address : kNoAddress;
  g_valid = valid;
}

}  // namespace

void SetBacktraceIndex(I64 index, U64 haltPC)
{
  g_index = index;
  if (index < 0) {
    SetAddress(kNoAddress, false);
  } else if (index == 0) {
    SetAddress(haltPC, haltPC != kNoAddress);
  } else {
    // Index 0 is taken by the halt PC, so trace items are shifted by one: index 3 reads item 2. A
    // missing item leaves no address.
    const auto* item = static_cast<const U32*>(ChunkArray_GetItem(&g_TraceStore.instructions, index - 1));
    if (!item || *item >= kFirstNonInstructionAddress)
      SetAddress(kNoAddress, false);
    else
      SetAddress(*item, true);
  }
}

I64 GetBacktraceIndex()
{
  return g_index;
}

U64 GetBacktraceAddress()
{
  return g_address;
}

bool IsBacktraceAddressValid()
{
  return g_valid;
}

bool IsBacktraceSelected()
{
  return g_selected;
}

void SetBacktraceSelected(bool selected)
{
  g_selected = selected;
}
