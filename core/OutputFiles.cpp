#include "core/OutputFiles.h"

#include <QFile>

#include <memory>

namespace {

constexpr qint64 kMaxOutputFileSize = 16000000;
constexpr qint64 kCutOutputFileSize = 16000;
// {U32 store index, U64 cycles}: the time-stamp file is cut to whole records
// (15,996 bytes), or every record after the cut would be read misaligned.
constexpr qint64 kTimestampRecordSize = 12;

std::unique_ptr<QFile> g_slots[OUTPUT_FILE_SLOT_COUNT];

bool IsSlot(int slot)
{
  return slot >= 0 && slot < OUTPUT_FILE_SLOT_COUNT;
}

qint64 CutSize(int slot)
{
  if (slot == OUTPUT_FILE_TIMESTAMPS)
    return kCutOutputFileSize - kCutOutputFileSize % kTimestampRecordSize;
  return kCutOutputFileSize;
}

}  // namespace

bool OpenOutputFile(int slot, const char* path)
{
  if (!path || !*path || !IsSlot(slot))
    return false;
  g_slots[slot] = std::make_unique<QFile>(QFile::decodeName(path));
  QIODevice::OpenMode mode = QIODevice::ReadWrite | QIODevice::Truncate;
  if (slot != OUTPUT_FILE_TIMESTAMPS)
    mode |= QIODevice::Text;
  // A file that does not open stays in its slot; writes to it do nothing.
  return g_slots[slot]->open(mode);
}

void CloseOutputFile(int slot)
{
  if (IsSlot(slot))
    g_slots[slot].reset();
}

bool IsOutputFileOpen(int slot)
{
  return IsSlot(slot) && g_slots[slot] && g_slots[slot]->isOpen();
}

void WriteOutputFile(int slot, const QByteArray& bytes)
{
  // Never touch a file that is not open: Qt would warn, and the warning would
  // come back here through the message output.
  if (!IsOutputFileOpen(slot))
    return;
  QFile& file = *g_slots[slot];
  if (file.size() > kMaxOutputFileSize)
    file.resize(CutSize(slot));
  file.seek(file.size());
  file.write(bytes);
  file.flush();
}

void WriteTimestampRecords(QByteArray records)
{
  WriteOutputFile(OUTPUT_FILE_TIMESTAMPS, records);
}
