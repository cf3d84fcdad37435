// The Elf commands: the program file's base address, entry point, main
// function, byte order and the value of an expression, which scripts call.
// Each stores its answer as the command's result; a refused call stores none.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/ui/Colors.h"
#include "device/CoreImage.h"
#include "symbols/store/ElfApi.h"
#include "ui/console/ConsoleWindow.h"
#include "values/Expression.h"
#include "values/Symbol.h"
#include "values/TypeDesc.h"

#include <QStringList>

#include <cstring>

namespace {

constexpr int kRuleWidth = 112;

// A double of the value's bytes: an array gives its address, 8 bytes a
// double, 4 a float, fewer 0.
double ValueAsDouble(const CSymbol& value, const QByteArray& data)
{
  if (value.GetTypeDesc().IsArray()) {
    bool valid = false;
    return static_cast<double>(value.GetValueU64(&valid, false));
  }
  if (data.size() >= 8) {
    double d = 0;
    std::memcpy(&d, data.constData(), sizeof d);
    return d;
  }
  if (data.size() >= 4) {
    float f = 0;
    std::memcpy(&f, data.constData(), sizeof f);
    return f;
  }
  return 0;
}

QString ExprValueReport(const QString& text, const CExpression& expr, const CSymbol& value, I32 size)
{
  const QString rule(kRuleWidth, QLatin1Char('-'));
  const QByteArray& data = value.GetData();
  bool valid = false;
  const I64 number = static_cast<I64>(value.GetValueI64(&valid));
  QStringList bytes;
  for (const char byte : data)
    bytes << QStringLiteral("%1").arg(static_cast<U8>(byte), 2, 16, QLatin1Char('0')).toUpper();
  QStringList lines = {
    rule,
    text,
    rule,
    QStringLiteral("value as double: ") + QString::number(ValueAsDouble(value, data)),
    QStringLiteral("value as dec int: ") + QString::number(number),
    QStringLiteral("value as hex int: ") + QString::number(static_cast<U64>(number), 16),
    QStringLiteral("value bytes: ") + bytes.join(QLatin1Char(' ')),
    QStringLiteral("data location: ") + value.GetLocationText(false),
    QStringLiteral("data type: ") + expr.GetResultTypeName(),
  };
  // The numbers after the hexadecimal value are hexadecimal too.
  if (size < 1) {
    lines << QStringLiteral("error code: ") + QString::number(static_cast<U32>(size), 16)
          << QStringLiteral("error: ") + expr.GetErrorText();
  } else {
    // The evaluation counts an array's address; the size is the array's.
    const U32 bytes = value.GetTypeDesc().IsArray() && value.GetSize() > 0 ? value.GetSize() : static_cast<U32>(size);
    lines << QStringLiteral("byte size: ") + QString::number(bytes, 16);
  }
  lines << rule;
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

void CMainWindow::OnActionElfGetBaseAddrTriggered()
{
  if (!CheckCommandArgCount(kElfGetBaseAddr, -1))
    return;
  I64 base = ElfApi::GetProgramBaseAddr();
  if (base < 0 || static_cast<U64>(base) == 0xFFFFFFFFull)
    base = static_cast<I64>(Core::GetImageBounds().lowestAddress);
  SetCommandResult(kElfGetBaseAddr, base);
}

void CMainWindow::OnActionElfGetEntryPointPCTriggered()
{
  if (!CheckCommandArgCount(kElfGetEntryPointPC, -1))
    return;
  SetCommandResult(kElfGetEntryPointPC, ElfApi::GetEntryPoint());
}

void CMainWindow::OnActionElfGetEntryFuncPCTriggered()
{
  if (!CheckCommandArgCount(kElfGetEntryFuncPC, -1))
    return;
  const I64 address = ElfApi::GetMainFuncAddr();
  SetCommandResult(kElfGetEntryFuncPC, address == 0xFFFFFFFF ? -1 : address);
}

void CMainWindow::OnActionElfGetEndianessTriggered()
{
  if (!CheckCommandArgCount(kElfGetEndianess, -1))
    return;
  // An order the engine cannot tell, and no file, count as little endian.
  SetCommandResult(kElfGetEndianess, ElfApi::GetByteOrder() == 1 ? 1 : 0);
}

void CMainWindow::OnActionElfGetExprValueTriggered()
{
  if (!CheckCommandArgCount(kElfGetExprValue, -1))
    return;
  const QString text = GetCommandArgs(kElfGetExprValue).value(0);
  CExpression expr(text);
  const I32 size = expr.Evaluate(CSrcLoc{});
  const CSymbol& value = expr.GetResult();
  if (value.GetName().isEmpty() && expr.GetResultTypeName().isEmpty()) {
    SetCommandStatusText(kElfGetExprValue, QStringLiteral("Error parsing expression"));
    return;
  }
  CConsoleWindow::PostText(ExprValueReport(text, expr, value, size), GetTextColor(true), 0);
  if (size < 0) {
    const QString error = expr.GetErrorText();
    SetCommandStatusText(kElfGetExprValue,
                         QStringLiteral("Error evaluating expression.") + (error.isEmpty() ? QString() : " " + error));
    return;
  }
  bool valid = false;
  SetCommandResult(kElfGetExprValue, static_cast<I64>(value.GetValueI64(&valid)));
}
