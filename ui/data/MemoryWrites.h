// Writes of target memory from the memory window and the main window: bytes
// typed, blocks in one request cut into transfers the interface's speed
// allows. Each goes to the data manager; an empty zone is the default one.
#pragma once

#include "core/MemBlock.h"
#include "core/Types.h"

#include <QString>

// Typed bytes are written like a download: in the probe's bracket, item by
// item where a chunk fails.
void WriteTypedMemory(U32 address, U32 size, const U8* data, U32 unit, U8 accessWidth, const QString& zone);
// The typed blocks in one request, halting a target without background access.
void WriteTypedMemoryBlocks(const QMemBlocks& blocks, U8 accessWidth, const QString& zone);
// The transfer size of block writes at the interface's speed.
U32 GetMemoryWriteChunkSize();
// Blocks in one request in transfers of that size, halting a target without
// background access.
void WriteMemoryBlocks(const QMemBlocks& blocks, const QString& zone);
void WriteMemoryBlocks(const QMemBlocks& blocks, U32 chunk, U8 accessWidth, U32 flags, const QString& zone);
