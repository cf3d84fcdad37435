// The command lines that describe a target setup: from the device
// configuration, from the command line, and from the system variables that
// belong in a project. Every value goes through the command layer's call
// text, which escapes it for the script lexer; a value no line can carry
// leaves its line out, with a project warning.
#include "commands/Project.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/SysVars.h"
#include "core/CmdLineOptions.h"
#include "core/EnumTable.h"
#include "core/MessageOutput.h"
#include "device/CoreDescriptionFiles.h"
#include "device/Device.h"
#include "symbols/files/FileFinder.h"

namespace {

int Command(const char* name)
{
  return FindCommandByName(QLatin1String(name));
}

QString HostInterfaceText(U32 value)
{
  return value == 1 ? QStringLiteral("USB") : value == 2 ? QStringLiteral("IP") : QStringLiteral("");
}

QString TargetInterfaceText(U32 value)
{
  switch (value) {
  case 0: return QStringLiteral("JTAG");
  case 1: return QStringLiteral("SWD");
  case 3: return QStringLiteral("FINE");
  case 7: return QStringLiteral("cJTAG");
  default: return QStringLiteral("");
  }
}

QString MissingArgument(const char* what)
{
  return QStringLiteral("failed to create project from command line arguments: required argument \"%1\" is missing.")
      .arg(QLatin1String(what));
}

}  // namespace

void CProject::AddCommandLine(int n, const QString& first, const QString& second, QStringList& list)
{
  if (first.isEmpty())
    return;
  QStringList args = {first};
  if (!second.isNull())
    args.append(second);
  AddSetupLine(n, args, list);
}

void CProject::AddJtagConfigLine(const QString& text, QStringList& list)
{
  const QStringList parts = text.split(',');
  if (parts.size() == 2)
    AddCommandLine(Command("Project.SetJTAGConfig"), parts[0].trimmed(), parts[1].trimmed(), list);
}

void CProject::AddDeviceSvdFileLines(const QString& device, QStringList& list)
{
  U64 core = 0;
  if (CDevice::Instance()->GetDeviceInfo(device.toUtf8().constData(), &core) < 0)
    core = 0;
  const int addSvd = Command("Project.AddSvdFile");
  AddCommandLine(addSvd, GetCpuDescriptionFileForCore(U32(core)), QString(), list);
  AddCommandLine(addSvd, GetPeriphDescriptionFileForCore(U32(core)), QString(), list);
}

// A value that holds what no line of project code can carry leaves its line
// out: the project must never run a call of another shape.
void CProject::AddSetupLine(int n, const QStringList& args, QStringList& list)
{
  SetCommandArgList(n, args);
  const QString line = GetCommandCallText(n);
  ClearCommandData(n);
  if (line.isEmpty())
    Instance()->AddWarning(
        QStringLiteral("Setting of %1 left out of the project: its value cannot be written").arg(GetCommandName(n)));
  else
    list.append(line);
}

QStringList CProject::GetSetupLines() const
{
  const DEV_CONFIG config = CDevice::Instance()->GetConfig();
  QStringList lines;
  AddSetupLine(Command("Project.SetDevice"), {QString::fromUtf8(config.DeviceName)}, lines);
  AddSetupLine(Command("Project.SetHostIF"), {HostInterfaceText(config.Params[DEV_CONFIG_HOST_IF]), QStringLiteral("")},
               lines);
  AddSetupLine(Command("Project.SetTargetIF"), {TargetInterfaceText(config.Params[DEV_CONFIG_TARGET_IF])}, lines);
  AddSetupLine(Command("Project.SetTIFSpeed"),
               {QString::fromLatin1(FormatInterfaceSpeed(config.Params[DEV_CONFIG_TIF_SPEED], true))}, lines);
  CFileFinder* finder = CFileFinder::Instance();
  for (const QString& svd : m_svdFiles)
    AddCommandLine(Command("Project.AddSvdFile"), finder->CollapsePath(svd, QStringLiteral("$(InstallDir)")),
                   QString(), lines);
  if (!m_dataFilePath.isEmpty()) {
    const QString macro = QStringLiteral("$(ProjectDir)");
    AddCommandLine(Command("File.Open"), finder->CollapsePath(m_dataFilePath, macro), QString(), lines);
    const QString dir = GetDirectory();
    AddCommandLine(Command("Project.AddPathSubstitute"), dir, macro, lines);
    AddCommandLine(Command("Project.AddPathSubstitute"), dir.toLower(), macro, lines);
  }
  return lines;
}

bool CProject::GetCommandLineLines(const CmdLineOptions& options, QStringList& list)
{
  if (options.device.isEmpty()) {
    LogError(MissingArgument("device"));
    return false;
  }
  if (options.hostInterface.isEmpty()) {
    LogError(MissingArgument("host interface"));
    return false;
  }
  if (options.targetInterface.isEmpty()) {
    LogError(MissingArgument("target interface"));
    return false;
  }
  const QString hostValue = options.hostInterfaceValue.isNull() ? QStringLiteral("") : options.hostInterfaceValue;
  AddCommandLine(Command("Project.SetDevice"), options.device, QString(), list);
  AddCommandLine(Command("Project.SetHostIF"), options.hostInterface, hostValue, list);
  AddCommandLine(Command("Project.SetTargetIF"), options.targetInterface, QString(), list);
  AddCommandLine(Command("Project.SetTIFSpeed"), options.speed, QString(), list);
  AddCommandLine(Command("Project.SetKestrelScript"), options.kestrelScriptFile, QString(), list);
  AddJtagConfigLine(options.jtagConfig, list);
  AddDeviceSvdFileLines(options.device, list);
  AddCommandLine(Command("File.Open"), options.programFile, QString(), list);
  list.removeAll(QString());
  return true;
}

// A list value is written by its name only where the script knows that name
// as a constant of that value ("yes", "Hardware"); other names ("Word" of the
// access width) are no identifier of the script, so the number stands there.
QString CProject::GetSysVarSettingValue(int index, I64 value)
{
  const SYSVAR* entry = GetSysVar(index);
  const QString name = SysVarFormatValue(entry, value);
  if (!SysVarIsSelection(entry))
    return name;
  const EnumRecord* constant = FindEnum(name.toLatin1().constData());
  return constant && constant->value == value ? name : QString::number(value);
}

QStringList CProject::GetSystemSettingLines()
{
  QStringList lines;
  const int editSysVar = Command("Edit.SysVar");
  for (int index : GetSysVarIndexList()) {
    const SYSVAR* entry = GetSysVar(index);
    if (!SysVarIsSet(entry))
      continue;
    const QString value =
        SysVarIsString(entry) ? SysVarGetText(entry) : GetSysVarSettingValue(index, SysVarGetValue(entry));
    int bound = -1;
    for (int n = 0; n < COMMAND_COUNT && bound < 0; ++n)
      if (GetCommandRecord(n).SysVarID == U32(index) && !GetCommandName(n).startsWith(QLatin1String("Edit.")))
        bound = n;
    if (index == VAR_BREAK_AT_THIS_SYMBOL) {
      // Edit.SysVar takes a number; the symbol is written as a literal, with
      // the lexer's escapes like every other text of a generated line.
      const QString literal = GetScriptStringLiteral(value);
      if (literal.isEmpty())
        Instance()->AddWarning(
            QStringLiteral("Setting of Edit.SysVar left out of the project: its value cannot be written"));
      else
        lines.append(QStringLiteral("Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, ") + literal + QStringLiteral(");"));
    } else if (bound >= 0)
      AddCommandLine(bound, value, QString(), lines);
    else
      AddCommandLine(editSysVar, QLatin1String(entry->name), value, lines);
  }
  return lines;
}
