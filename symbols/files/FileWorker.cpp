/*
 * Turns a program file on disk into memory blocks, and memory back into a raw binary file.
 * ReadFile checks the path, ReadFileByType picks the reader, and RelocateBlocks then shifts the
 * result if a base address was given. Unsupported, unreadable and corrupt files come back as an
 * empty list, so the optional problem text is what tells a caller more. Record files are parsed by
 * ReadRecordFile, whose findings become messages here. Blocks read from files own their bytes,
 * while those of BlocksFromImage borrow them.
 */
#include "symbols/files/FileWorker.h"

#include "core/ErrorTable.h"
#include "core/FileTypes.h"
#include "core/MessageOutput.h"
#include "core/PathUtils.h"
#include "core/ProgressOutput.h"
#include "core/RangeSets.h"
#include "plugins/include/CorePluginApi.h"
#include "symbols/elf/Elf.h"
#include "symbols/files/StoreAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <climits>

namespace KFile {

namespace {

// The ELF segment type for contents that are loaded into memory; ReadElfSegments passes over
// segments of other types.
const U32 kPtLoad = 1;

}  // namespace

// Made on the first call and not deleted here, so the pointer stays usable while the program shuts
// down.
CFileWorker* CFileWorker::Instance()
{
  static CFileWorker* worker = new CFileWorker;
  return worker;
}

// The problem text is cleared before the first return, so a caller never sees one left from an
// earlier read.
QMemBlocks CFileWorker::ReadFile(const QString& path, I64 baseAddress, QString* problem)
{
  if (problem)
    problem->clear();
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists() || !info.isFile())
    return QMemBlocks();
  QMemBlocks blocks = ReadFileByType(path, problem);
  if (baseAddress != -1)
    RelocateBlocks(blocks, baseAddress);
  return blocks;
}

QMemBlocks CFileWorker::ReadFileByType(const QString& path, QString* problem)
{
  // The extension is compared with its case: PROG.HEX is not read.
  const QString extension = GetFileExtension(path);
  if (!GetProgramFilePatterns().contains(extension, Qt::CaseSensitive))
    return QMemBlocks();
  QMemBlocks blocks;
  if (extension == "bin") {
    blocks = ReadBinFile(path);
  } else if (IsElfFile(path)) {
    return ReadElfFile(path);
  } else if (IsHexFile(path)) {
    U32 corruptLine = 0xFFFFFFFF;
    bool ended = false;
    blocks = ReadRecordFile(path, &corruptLine, &ended);
    // One bad record rejects the whole file, including the good blocks already read. A missing end
    // record, by contrast, only brings a warning and the blocks are kept.
    if (ReportCorruptRecord(path, corruptLine, problem))
      return QMemBlocks();
    if (!ended)
      ReportMissingEndRecord(path, blocks);
  } else {
    return QMemBlocks();
  }
  U64 bytes = 0;
  for (const CMemBlock& b : blocks)
    bytes += b.size;
  // Only where the caller asks: the readers' rule gives an empty file no error.
  if (bytes == 0 && problem) {
    *problem = QStringLiteral("Could not open file %1: the file holds no data.").arg(path);
    LogError(*problem);
  }
  return blocks;
}

// The whole file becomes one block. An empty file still gives a block, with no bytes in it, which
// is why ReadFileByType adds up sizes instead of testing for an empty list.
QMemBlocks CFileWorker::ReadBinFile(const QString& path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return QMemBlocks();
  const qint64 fileSize = file.size();
  if (fileSize > INT_MAX)  // more than one block can hold
    return QMemBlocks();
  Progress::SetMessage("Reading File...");
  Progress::Start(0, ProgressInt(fileSize));
  CMemBlock block;
  QByteArray piece;
  for (;;) {
    piece = file.read(kPieceSize);
    block.data.append(piece);
    Progress::SetValue(ProgressInt(block.data.size()));
    if (piece.size() < kPieceSize)
      break;
  }
  block.size = static_cast<U32>(block.data.size());
  file.close();
  Progress::SetValue(ProgressInt(fileSize));
  Progress::End();
  QMemBlocks blocks;
  blocks.append(block);
  return blocks;
}

// 0xFFFFFFFF is the mark ReadRecordFile leaves when no record was bad. The log gets the message as
// formatted; only the caller's copy starts with a capital.
bool CFileWorker::ReportCorruptRecord(const QString& path, U32 line, QString* problem)
{
  if (line == 0xFFFFFFFF)
    return false;
  char text[256] = "";
  ERR_Format(94, text, sizeof text, QFile::encodeName(path).constData(), static_cast<int>(line));
  const QString message = QString::fromUtf8(text);
  LogError(message);
  // As the console shows it: "Error (5094): Could not open file ...".
  if (problem)
    *problem = message.left(1).toUpper() + message.mid(1);
  return true;
}

// An Intel HEX file ends with its end-of-file record: one without it was
// most likely cut short at a record's end, and what followed is missing.
void CFileWorker::ReportMissingEndRecord(const QString& path, const QMemBlocks& blocks)
{
  U64 bytes = 0;
  for (const CMemBlock& b : blocks)
    bytes += b.size;
  if (bytes == 0)
    return;
  const QString text = QStringLiteral("file %1 ends without its end-of-file record: it may have been cut short, "
                                      "and only the %2 bytes before the cut are read")
                         .arg(path)
                         .arg(bytes);
  OutputMsg(text.toUtf8().constData(), MSG_FLAGS(MSG_FROM_APP | MSG_TO_ALL | MSG_WARNING));
}

QMemBlocks CFileWorker::ReadElfFile(const QString& path)
{
  // The program file the store holds is read from its open copy.
  if (path == StoreAccess::GetProgramPath())
    return ReadElfSegments(StoreAccess::GetProgramFile());
  // No second file is opened while another open or close is under way.
  if (ELF_IsOpening() || ELF_IsClosing())
    return QMemBlocks();
  // Remembered here and put back below whether or not the open succeeds, so that this short read
  // leaves the current file as it was.
  ELF_FILE* const current = ELF_CurrentFile.load();
  QMemBlocks blocks;
  if (ELF_FILE* file = ELF_Open(QFile::encodeName(path).constData(), false)) {
    blocks = ReadElfSegments(file);
    ELF_CloseChecked(file);
  }
  ELF_CurrentFile.store(current);
  return blocks;
}

QMemBlocks CFileWorker::ReadElfSegments(ELF_FILE* file)
{
  QMemBlocks blocks;
  if (!file || !ELF_IsOpen(file))
    return blocks;
  for (U32 i = 0; i < ELF_GetSegmentCount(file); ++i) {
    const U8* data = ELF_GetSegmentData(file, i);
    U32 size = ELF_GetSegmentFileSize(file, i);
    if (ELF_GetSegmentType(file, i) != kPtLoad || !data || size == 0)
      continue;
    U32 paddr = ELF_GetSegmentPAddr(file, i);
    U32 vaddr = ELF_GetSegmentVAddr(file, i);
    if (vaddr != paddr) {
      // The unsigned difference wraps when the physical address is the lower one; a set top bit is
      // then read as negative and negated. With paddr 0x08000000 and vaddr 0x20000000 the
      // difference is 0xE8000000 and the magnitude 0x18000000.
      const U32 difference = paddr - vaddr;
      const U32 magnitude = static_cast<I32>(difference) < 0 ? 0u - difference : difference;
      qDebug().noquote() << "Virtual segment address differs from physical address by" << QString::number(magnitude, 16)
                         << "bytes";
    }
    // Headers at the segment's start are no program bytes.
    const U32 skip = ELF_GetSegmentSectionOffset(file, i);
    // Nothing but headers in the segment. The test also keeps the subtraction below from wrapping.
    // With size 0x1000 and skip 0x34, both addresses move up by 0x34 and 0xFCC bytes remain.
    if (skip >= size)
      continue;
    paddr += skip;
    vaddr += skip;
    size -= skip;
    CMemBlock block;
    block.address = paddr;
    block.virtualAddress = vaddr;
    // This constructor copies the bytes, so the block outlives the ELF file that ReadElfFile
    // closes right afterwards.
    block.data = QByteArray(reinterpret_cast<const char*>(data + skip), static_cast<int>(size));
    block.size = size;
    blocks.append(block);
  }
  return blocks;
}

// Moves `address` only; virtualAddress keeps its value. Gaps between blocks are kept: blocks at
// 0x100 and 0x300 with base 0x8000 go to 0x8000 and 0x8200. A base below the lowest block works
// too, because U32 arithmetic wraps.
void CFileWorker::RelocateBlocks(QMemBlocks& blocks, I64 baseAddress)
{
  if (blocks.isEmpty() || baseAddress == -1)
    return;
  U32 lowest = blocks[0].address;
  for (const CMemBlock& b : blocks)
    lowest = qMin(lowest, b.address);
  const U32 base = static_cast<U32>(baseAddress);
  if (lowest == base)
    return;
  for (CMemBlock& b : blocks)
    b.address += base - lowest;
}

// The signal carries the requested size, not the outcome; only the return value tells whether the
// file was written.
int CFileWorker::SaveFile(const QString& path, const U8* data, U32 size)
{
  const int result = WriteFile(path, data, size);
  emit FileSaved(path, size);
  return result;
}

int CFileWorker::WriteFile(const QString& path, const U8* data, U32 size)
{
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return -1;
  Progress::SetMessage("Saving File...");
  Progress::Start(0, ProgressInt(size));
  // Pieces of 1,000,000 bytes; the last one takes all that remains.
  const U32 piece = size < kPieceSize ? size : static_cast<U32>(kPieceSize);
  // Rounded down, so the last piece can be longer than the others: 2,500,000 bytes make two
  // pieces, of 1,000,000 and 1,500,000. Size 0 gives no pieces and avoids the division by zero.
  const U32 count = piece ? size / piece : 0;
  // Null data with a size above 0 skips the loop and takes the failure path.
  bool whole = size == 0 || data;
  for (U32 n = 0; whole && n < count; ++n) {
    const U32 offset = n * piece;
    const U32 length = n + 1 == count ? size - offset : piece;
    whole = file.write(reinterpret_cast<const char*>(data + offset), length) == length;
    Progress::SetValue(ProgressInt(offset));
  }
  // Writes are buffered, so an error such as a full disk may show up only in the flush. Removing
  // the file keeps a partial image from being taken for a whole one.
  if (!whole || !file.flush()) {
    file.close();
    file.remove();
    Progress::End();
    return -1;
  }
  file.close();
  Progress::End();
  return 0;
}

QMemBlocks CFileWorker::BlocksFromImage(U32 count, const CORE_IMAGE_REGION* regions)
{
  QMemBlocks blocks;
  if (!regions)
    return blocks;
  for (U32 i = 0; i < count; ++i) {
    const CORE_IMAGE_REGION& r = regions[i];
    CMemBlock block;
    block.address = static_cast<U32>(r.address);
    block.virtualAddress = static_cast<U32>(r.imageAddress);
    block.size = r.size;
    // fromRawData only points at the region's memory. Copy the data before keeping a block longer
    // than its region.
    block.data = QByteArray::fromRawData(reinterpret_cast<const char*>(r.data), static_cast<int>(r.size));
    blocks.append(block);
  }
  return blocks;
}

}  // namespace KFile
