// Program and data files as memory blocks: raw binary, Motorola S-record,
// Intel HEX and the loadable segments of ELF files are read; memory is written
// back as raw binary only. Every operation runs on the caller's thread (the
// GUI thread) and reports its progress to the status bar.
#pragma once

#include "core/MemBlock.h"
#include "core/Types.h"

#include <QObject>
#include <QString>

#include <climits>

struct CORE_IMAGE_REGION;
struct ELF_FILE;

namespace KFile {

// Files are read in pieces of this size, each followed by a progress step.
const qint64 kPieceSize = 1000000;

// A file position as a progress value, which is an int.
inline int ProgressInt(qint64 value)
{
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

class CFileWorker : public QObject {
  Q_OBJECT

public:
  static CFileWorker* Instance();

  // The file's blocks; empty when the path names no regular file, the type is
  // not supported or the file is corrupt. A base address other than -1 moves
  // the blocks so that the lowest one starts there. With `problem`, why a file
  // of a kind it reads gives nothing to load, printed as an error as well:
  // its corrupt record (error 94) or no data at all; empty otherwise.
  QMemBlocks ReadFile(const QString& path, I64 baseAddress, QString* problem = nullptr);
  // Moves the blocks so that the lowest one starts at the base address; -1
  // leaves them where they are.
  void RelocateBlocks(QMemBlocks& blocks, I64 baseAddress);
  // Writes size bytes (at least 1) as a raw binary file: 0, or -1 after
  // removing a file that could not be written whole. Emits FileSaved in every case.
  int SaveFile(const QString& path, const U8* data, U32 size);
  // One block per image region whose bytes it shares without copying: valid
  // only while the regions live.
  QMemBlocks BlocksFromImage(U32 count, const CORE_IMAGE_REGION* regions);

signals:
  void FileSaved(QString FilePath, U32 nBytes);

private:
  CFileWorker() = default;

  QMemBlocks ReadFileByType(const QString& path, QString* problem);
  QMemBlocks ReadBinFile(const QString& path);
  // `ended`: whether a record that ends the file (Intel HEX type 01) came.
  QMemBlocks ReadRecordFile(const QString& path, U32* corruptLine, bool* ended);
  void ReportMissingEndRecord(const QString& path, const QMemBlocks& blocks);
  bool ReportCorruptRecord(const QString& path, U32 line, QString* problem);
  static CMemBlock ParseSRecord(const char* line, int length, U32* type, bool* valid);
  static CMemBlock ParseHexRecord(const char* line, int length, U32* base, U32* type, bool* valid);
  static bool CheckSRecord(const char* line, int length);
  static bool CheckHexRecord(const char* line, int length);
  QMemBlocks ReadElfFile(const QString& path);
  QMemBlocks ReadElfSegments(ELF_FILE* file);
  int WriteFile(const QString& path, const U8* data, U32 size);
};

}  // namespace KFile
