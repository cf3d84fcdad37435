/*
 * Turns location text into one 32-bit address through a resolver held in a function-local static.
 * Parsing fails until SetMemoryLocationResolver has installed one, and the caller's address and
 * size are written only on success.
 */
#include "ui/data/MemoryLocation.h"

#include "symbols/elf/ElfLocation.h"
#include "symbols/elf/ElfReloc.h"
#include "values/CallFrame.h"
#include "values/CallStack.h"

namespace {

MemoryLocationResolver& Resolver()
{
  static MemoryLocationResolver resolver;
  return resolver;
}

}  // namespace

void SetMemoryLocationResolver(MemoryLocationResolver resolver)
{
  Resolver() = std::move(resolver);
}

bool ParseMemoryLocation(const QString& text, U64* address, U32* size)
{
  ELF_SYM_LOC loc{};
  U32 bytes = 0;
  if (text.trimmed().isEmpty() || !Resolver() || !Resolver()(text.trimmed(), &loc, &bytes) || loc.count != 1 ||
      !ELF_IsLocDirect(&loc))
    return false;
  const ELF_LOC_PIECE& piece = loc.pieces[0];
  U64 value = 0;
  switch (piece.kind) {
  case ELF_LOC_CONST:
    value = piece.value;
    break;
  case ELF_LOC_MEM:
  case ELF_LOC_MEM_OFFSET:
    // The cast to U32 wraps the sum at 32 bits: address 0x10 with offset -0x20 gives 0xFFFFFFF0.
    value = static_cast<U32>(static_cast<I64>(piece.address) + (piece.kind == ELF_LOC_MEM_OFFSET ? piece.offset : 0));
    break;
  case ELF_LOC_REG:
  case ELF_LOC_REG_OFFSET: {
    const CCallStack* stack = CCallStack::Instance();
    // A register has no value without a frame, so it fails here, while constants and memory still
    // resolve with an empty call stack.
    if (stack->GetFrameCount() == 0)
      return false;
    value = static_cast<U32>(static_cast<I64>(GetFrameRegValue(stack->GetFrame(0, 0), piece.reg)) +
                             (piece.kind == ELF_LOC_REG_OFFSET ? piece.offset : 0));
    break;
  }
  default:
    return false;
  }
  *address = value & 0xFFFFFFFFu;
  if (size)
    *size = bytes;
  return true;
}
