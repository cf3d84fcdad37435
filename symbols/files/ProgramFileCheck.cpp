/*
 * Runs the ELF library's own check on a path and turns a non-zero code into message text; an empty
 * string means there is no objection or nothing was checked.
 */
#include "symbols/files/ProgramFileCheck.h"

#include "core/ElfReport.h"
#include "core/ErrorTable.h"
#include "core/FileTypes.h"
#include "core/PathUtils.h"
#include "symbols/elf/Elf.h"

#include <QFile>

QString ProgramFileProblem(const QString& path)
{
  // Any other file without an extension is read as nothing at all.
  if (path.isEmpty() || !(IsElfFile(path) || GetFileExtension(path).isEmpty()))
    return QString();
  const U32 code = ELF_CheckFile(QFile::encodeName(path).constData());
  if (code == 0)
    return QString();
  ELF_REPORT report{};
  report.code = code;
  report.flags = MSG_ERROR;
  ErrorTableRecord record;
  // Without a formatted record the bare code is still reported, so a failed check never comes back
  // as empty, which would mean success.
  if (ERR_FormatReport(&report, &record) != 0)
    return QStringLiteral("ELF error: %1").arg(code);
  return QString::fromUtf8(record.text);
}
