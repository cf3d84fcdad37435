// The main window's handlers of the settings dialogs and the system-variable
// editor (Tools.*), the find dialog and the find-symbol pop-up (File.Find,
// Find.*), the disassembly export, and the program-file queries and the
// expression evaluation that scripts call (Elf.*). Only the Elf commands
// store a result; a refused call stores none.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ScriptHost.h"
#include "commands/SysVars.h"
#include "core/ConfirmedPaths.h"
#include "core/PrefValues.h"
#include "core/ui/Colors.h"
#include "symbols/store/ElfApi.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/dialogs/FindDialogs.h"
#include "ui/dialogs/SettingsDialogs.h"
#include "ui/framework/MessageBox.h"
#include "ui/data/RegisterWindow.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/source/DisassemblyWindow.h"
#include "ui/source/SourceWindow.h"
#include "ui/trace/TraceSettingsDialog.h"
#include "values/Expression.h"
#include "values/Symbol.h"
#include "values/TypeDesc.h"

#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstring>

namespace {

constexpr int kRuleWidth = 112;
constexpr int kFirstPreferencesPage = 14;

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

// A command without arguments that runs its dialog modally.
template <class Dialog>
void RunModalDialogCommand(int command, QWidget* parent)
{
  if (!CheckCommandArgCount(command, -1))
    return;
  auto* dialog = new Dialog(parent);
  dialog->exec();
  delete dialog;
}

}  // namespace

// ---- Tools ----

void CMainWindow::OnActionToolsKestrelSettingsTriggered()
{
  if (!CheckCommandArgCount(kToolsKestrelSettings, -1))
    return;
  auto* dialog = new CKestrelSettingsDialog(this);
  dialog->exec();
  const QString settings = dialog->GetSettingsText();
  const int result = dialog->GetResult();
  delete dialog;
  if (result == 0 || settings.isEmpty())
    return;
  for (CRegisterWindow* window : m_registerWindows)
    window->Init();
}

void CMainWindow::OnActionToolsTraceSettingsTriggered()
{
  RunModalDialogCommand<CTraceSettingsDialog>(kToolsTraceSettings, this);
}

void CMainWindow::OnActionToolsSysVarsTriggered()
{
  RunModalDialogCommand<CSysVarsEditor>(kToolsSysVars, this);
}

void CMainWindow::OnActionToolsPreferencesTriggered()
{
  if (!CheckCommandArgCount(kToolsPreferences, -1))
    return;
  int page = kFirstPreferencesPage;
  int result = 0;
  bool reopen = false;
  // A font changed inside the dialog closes it; it opens again in the new
  // font on the page the user was on.
  do {
    auto* dialog = new CPreferencesDialog(this);
    QTreeWidget* tree = dialog->GetPageTree();
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
      if (CPreferencesDialog::GetPageIndex(*it) == page) {
        tree->setCurrentItem(*it);
        break;
      }
    }
    dialog->exec();
    page = dialog->GetSelectedPage();
    reopen = dialog->GetReopenFlag();
    result = dialog->GetResult();
    delete dialog;
  } while (reopen);
  SYSVAR* reset = GetSysVar(PREF_RESET_DIALOG_DNSA);
  if (result == 1 && SysVarGetValue(reset) != 0)
    CMessageBox::ClearMessageTimeouts();
  SysVarSetValue(reset, 0, true);
}

// ---- Find ----

void CMainWindow::ShowFindDialog(int command, int lookIn)
{
  if (!CheckCommandArgCount(command, 0))
    return;
  QString text = GetCommandArgs(command).value(0);
  CSourceWindow* source = GetSourceWindow();
  if (text.isEmpty() && source && source->HasFocus())
    text = source->GetSelectedTextOrWordUnderCursor();
  CFindReplaceDialog* dialog = CFindReplaceDialog::Instance();
  if (lookIn == -1)
    lookIn = dialog->GetLookIn();
  SetCommandArgs(command, text);
  dialog->activateWindow();
  dialog->SetOpenFiles(source ? source->GetFilePaths() : QStringList());
  dialog->SetProjectFiles(ElfApi::GetSrcFilePaths());
  dialog->SetActiveFiles(source && !source->IsEmpty() ? QStringList{source->GetActiveFile().path} : QStringList());
  dialog->SetLookIn(lookIn);
  dialog->SetFindText(text);
  dialog->ShowForSearch();
}

void CMainWindow::OnActionFileFindTriggered()
{
  ShowFindDialog(kFileFind, CFindReplaceDialog::kCurrentProject);
}

void CMainWindow::OnActionFindTextTriggered()
{
  ShowFindDialog(kFindText, -1);
}

void CMainWindow::ShowFindSymbolWidget(int kind)
{
  // The view has no editor of its own yet: the source window stands for it.
  auto* popup = new CFindSymbolWidget(GetSourceWindow() ? static_cast<QWidget*>(GetSourceWindow()) : this, kind);
  popup->show();
}

void CMainWindow::OnActionFindFuncTriggered()
{
  ShowFindSymbolWidget(0);
}

void CMainWindow::OnActionFindGlobalDataTriggered()
{
  ShowFindSymbolWidget(1);
}

// ---- Export ----

void CMainWindow::OnActionFileExportDisassemblyTriggered()
{
  const QString name = GetCommandArg(kFileExportDisassembly);
  if (GetCommandArgs(kFileExportDisassembly).size() > 1)
    return;  // GetCommandArg reported the count
  if (!name.isEmpty()) {
    // Where the script guard allowed it: a relative name lies in the project directory.
    CDisassemblyWindow::ExportDataFile(ResolveHostPath(name, KScript::GetDirectory()));
    return;
  }
  const QString chosen = CDisassemblyWindow::OnActionExportTriggered(this);
  if (chosen.isEmpty()) {
    ResetCommandArgs(kFileExportDisassembly);
    return;
  }
  // The console's echo shows the chosen file.
  SetCommandArgs(kFileExportDisassembly, chosen);
}

// ---- Elf ----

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
