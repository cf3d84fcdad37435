/*
 * Keeps the engine's copy of the program bytes and answers range lookups by image address.
 * SetImage replaces the whole image, copying each region's bytes and redirecting its data pointer
 * to the copy. Lookups take the same lock, but GetImageDataPtr and GetImage hand out pointers that
 * outlive it, so their callers must not let SetImage or ClearImage run while they use them.
 */
#include "device/CoreImage.h"

#include "device/Engine.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The data pointer of regions[i] leads into bytes[i], so both vectors have to be filled and
// dropped together.
struct ProgramImage {
  std::vector<CORE_IMAGE_REGION> regions;
  std::vector<std::vector<U8>> bytes;  // the regions' own copies
  Core::ImageBounds bounds{};
};
// The image belongs to the engine: a new engine starts with none.
struct ImagePiece {
  ProgramImage image;
  // Views on the GUI thread and the plug-in on the device thread read the image.
  std::mutex lock;
};

ImagePiece& Image()
{
  return EngineState<ImagePiece>();
}

// The caller holds the lock. A region at 0x1000 of size 0x100 covers 4 bytes at 0x10FC, which end
// exactly at 0x1100, but not 8. A range across two adjoining regions is not found.
const CORE_IMAGE_REGION* FindRegion(const ProgramImage& image, U64 address, U32 length)
{
  if (length == 0)
    return nullptr;
  for (const CORE_IMAGE_REGION& r : image.regions) {
    if (address >= r.imageAddress && address + length <= r.imageAddress + r.size)
      return &r;
  }
  return nullptr;
}

}  // namespace

namespace Core {

I32 ClearImage()
{
  ImagePiece& piece = Image();
  std::lock_guard<std::mutex> lock(piece.lock);
  ProgramImage& image = piece.image;
  image = ProgramImage();
  return 0;
}

I32 SetImage(U32 count, const CORE_IMAGE_REGION* regions)
{
  ImagePiece& piece = Image();
  std::lock_guard<std::mutex> lock(piece.lock);
  ProgramImage& image = piece.image;
  image = ProgramImage();
  if (count == 0 || !regions)
    return -1;
  // The lows start at the top and the highs at 0, so the first stored region sets all four.
  // Regions at 0 of size 0x400 and at 0x800 of size 0x100 give 0 and 0x900.
  ImageBounds b{~U64(0), 0, ~U64(0), 0};
  image.regions.reserve(count);
  image.bytes.reserve(count);
  for (U32 i = 0; i < count; ++i) {
    const CORE_IMAGE_REGION& r = regions[i];
    if (r.size == 0 || !r.data)
      continue;
    image.bytes.emplace_back(r.data, r.data + r.size);
    CORE_IMAGE_REGION copy = r;
    // This is the inner vector's heap buffer, which stays put; the caller may release its own
    // bytes after the call.
    copy.data = image.bytes.back().data();
    image.regions.push_back(copy);
    b.lowestAddress = std::min(b.lowestAddress, r.address);
    b.highestEnd = std::max(b.highestEnd, r.address + r.size);
    b.lowestImageAddress = std::min(b.lowestImageAddress, r.imageAddress);
    b.highestImageEnd = std::max(b.highestImageEnd, r.imageAddress + r.size);
  }
  // If all regions were skipped the bounds stay 0, and the result is still 0.
  if (!image.regions.empty())
    image.bounds = b;
  return 0;
}

I32 CopyImageRegion(CORE_IMAGE_REGION* dst, const CORE_IMAGE_REGION* src)
{
  if (!dst || !src || !src->data || src->size == 0)
    return -1;
  // Whatever dst pointed to is overwritten without being freed, so it must not own bytes on entry.
  U8* bytes = new U8[src->size];
  std::memcpy(bytes, src->data, src->size);
  *dst = *src;
  dst->data = bytes;
  return 0;
}

void FreeImageRegion(CORE_IMAGE_REGION* region)
{
  if (!region)
    return;
  // The bytes must come from CopyImageRegion; those of stored regions belong to their vectors.
  // Clearing the pointer makes a second call do nothing.
  delete[] region->data;
  region->data = nullptr;
  region->size = 0;
}

const U8* GetImageDataPtr(U64 address, U32 length)
{
  ImagePiece& piece = Image();
  std::lock_guard<std::mutex> lock(piece.lock);
  ProgramImage& image = piece.image;
  const CORE_IMAGE_REGION* r = FindRegion(image, address, length);
  return r ? r->data + (address - r->imageAddress) : nullptr;
}

bool ReadImageBytes(U64 address, U32 length, U8* out)
{
  ImagePiece& piece = Image();
  std::lock_guard<std::mutex> lock(piece.lock);
  ProgramImage& image = piece.image;
  const CORE_IMAGE_REGION* r = FindRegion(image, address, length);
  if (!r || !out)
    return false;
  // Copied under the lock, so a concurrent SetImage cannot pull the bytes away midway.
  std::memcpy(out, r->data + (address - r->imageAddress), length);
  return true;
}

ImageBounds GetImageBounds()
{
  ImagePiece& piece = Image();
  std::lock_guard<std::mutex> lock(piece.lock);
  ProgramImage& image = piece.image;
  return image.bounds;
}

U32 GetImage(const CORE_IMAGE_REGION** regions, U64* lowest, U64* highestEnd)
{
  ImagePiece& piece = Image();
  std::lock_guard<std::mutex> lock(piece.lock);
  ProgramImage& image = piece.image;
  *regions = image.regions.empty() ? nullptr : image.regions.data();
  *lowest = image.bounds.lowestImageAddress;
  *highestEnd = image.bounds.highestImageEnd;
  return static_cast<U32>(image.regions.size());
}

}  // namespace Core
