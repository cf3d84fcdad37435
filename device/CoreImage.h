// The program image: the program's bytes as a program or data file brought
// them, in regions that the module copies and owns. The plug-in reads code
// and literals from it through the host callbacks; views and the analyses
// read it without asking the target.
#pragma once

#include "core/Types.h"
#include "plugins/include/CorePluginApi.h"

namespace Core {

// Copies the regions of non-zero size, after clearing the old image; -1 for
// a count of 0 or no array (the image is then empty).
I32 SetImage(U32 count, const CORE_IMAGE_REGION* regions);
// A copy of the region with bytes of its own; -1 for a null pointer, no
// bytes or size 0.
I32 CopyImageRegion(CORE_IMAGE_REGION* dst, const CORE_IMAGE_REGION* src);
// Frees every region; count and bounds become 0.
I32 ClearImage();
// Frees what CopyImageRegion allocated.
void FreeImageRegion(CORE_IMAGE_REGION* region);

// The bytes of [address, address + length) inside the first region whose
// image addresses cover all of them; null when none does or length is 0.
// Valid until the image changes.
const U8* GetImageDataPtr(U64 address, U32 length);
// Copies the bytes of that range: true when one region covers them.
bool ReadImageBytes(U64 address, U32 length, U8* out);

struct ImageBounds {
  U64 lowestAddress;
  U64 highestEnd;
  U64 lowestImageAddress;
  U64 highestImageEnd;
};
// All 0 while the image is empty.
ImageBounds GetImageBounds();
// The stored regions (valid until the image changes), their count, and the
// lowest image address and highest image end over them.
U32 GetImage(const CORE_IMAGE_REGION** regions, U64* lowest, U64* highestEnd);

}  // namespace Core
