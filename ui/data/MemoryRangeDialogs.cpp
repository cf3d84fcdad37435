// The memory dialog's fill, load and save of a range, run through the
// target commands behind them.
#include "ui/data/MemoryRangeDialogs.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/NumberText.h"
#include "ui/data/GenericMemoryDialog.h"

#include <QDebug>
#include <QLineEdit>

#include <memory>

namespace {

QString RangeHexArg(U64 value, int digits)
{
  return FormatHex(value, digits, true, false);
}

// A range field that does not parse runs nothing: it is named, not taken as 0.
bool ReadRangeField(const char* field, const QString& text, bool ok)
{
  if (!ok)
    qWarning().noquote() << QStringLiteral("Memory command not run: %1 \"%2\" is not a hexadecimal number")
                              .arg(QLatin1String(field), text);
  return ok;
}

}  // namespace

// The range only presets the fields. What runs is read back from the dialog after exec() returns,
// so edits made there win, and a result other than 1 runs nothing.
void RunMemoryFillDialog(QWidget* parent, const CAddrRange& range, const QString& zone)
{
  // The unique_ptr deletes the dialog on every return path, instead of leaving it to live as long
  // as its parent.
  std::unique_ptr<CGenericMemoryDialog> dialog(new CGenericMemoryDialog(parent));
  dialog->SetMode(CGenericMemoryDialog::MODE_FILL);
  dialog->SetGenericValue(QStringLiteral("0"));
  dialog->SetStartAddr(range.start);
  dialog->SetNumBytes(range.size);
  dialog->exec();
  if (dialog->GetResult() != 1)
    return;
  bool startOk = false;
  bool sizeOk = false;
  bool valueOk = false;
  const U64 start = dialog->GetStartAddr(&startOk);
  const U64 size = dialog->GetNumBytes(&sizeOk);
  QString valueText = dialog->GetGenericValue().trimmed();
  // The value is hexadecimal with or without the prefix: "0x10" and "10" both give 16. Empty text
  // does not parse, so it stops the fill below.
  if (valueText.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    valueText = valueText.mid(2);
  const U64 value = valueText.toULongLong(&valueOk, 16);
  // The checks short-circuit, so only the first bad field is logged, in the order start, size,
  // value.
  if (!ReadRangeField("start address", dialog->GetStartAddrBox()->text(), startOk) ||
      !ReadRangeField("size", dialog->GetNumBytesBox()->text(), sizeOk) ||
      !ReadRangeField("fill value", dialog->GetGenericValue(), valueOk))
    return;
  PerformCommand(kTargetFillMemory, RangeHexArg(start, 8), RangeHexArg(size, 0), RangeHexArg(value, 0), zone);
}

// Only the start of the range is used: no size is preset or passed to the load command.
void RunMemoryLoadDialog(QWidget* parent, const CAddrRange& range, const QString& zone)
{
  std::unique_ptr<CGenericMemoryDialog> dialog(new CGenericMemoryDialog(parent));
  dialog->SetStartAddr(range.start);
  dialog->SetMode(CGenericMemoryDialog::MODE_LOAD);
  // In load mode the generic value carries the file path, not a number, so it goes to the command
  // without a hexadecimal check.
  dialog->SetGenericValue(dialog->GetLoadFile());
  dialog->exec();
  if (dialog->GetResult() != 1)
    return;
  bool ok = false;
  const U64 start = dialog->GetStartAddr(&ok);
  if (!ReadRangeField("start address", dialog->GetStartAddrBox()->text(), ok))
    return;
  PerformCommand(kTargetLoadMemory, dialog->GetGenericValue(), RangeHexArg(start, 8), zone);
}

// Works like the fill, with a file path in place of the fill value. The start and size saved are
// the dialog's, which may differ from the range passed in.
void RunMemorySaveDialog(QWidget* parent, const CAddrRange& range, const QString& zone)
{
  std::unique_ptr<CGenericMemoryDialog> dialog(new CGenericMemoryDialog(parent));
  dialog->SetMode(CGenericMemoryDialog::MODE_SAVE);
  dialog->SetGenericValue(dialog->GetSaveFile());
  dialog->SetStartAddr(range.start);
  dialog->SetNumBytes(range.size);
  dialog->exec();
  if (dialog->GetResult() != 1)
    return;
  bool startOk = false;
  bool sizeOk = false;
  const U64 start = dialog->GetStartAddr(&startOk);
  const U64 size = dialog->GetNumBytes(&sizeOk);
  // Both numbers must parse before the command runs; the path is passed on as it was entered.
  if (!ReadRangeField("start address", dialog->GetStartAddrBox()->text(), startOk) ||
      !ReadRangeField("size", dialog->GetNumBytesBox()->text(), sizeOk))
    return;
  PerformCommand(kTargetSaveMemory, dialog->GetGenericValue(), RangeHexArg(start, 8), RangeHexArg(size, 0), zone);
}
