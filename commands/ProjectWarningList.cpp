// What is wrong with the project: the warnings collected, shown once per
// project in the message output and handed to the main window.
#include "commands/Project.h"

#include "commands/ActionLinking.h"
#include "commands/CommandTable.h"
#include "commands/ScriptHost.h"
#include "core/ErrorTable.h"
#include "core/MessageOutput.h"
#include "core/RegisterSet.h"
#include "core/StringHash.h"
#include "device/CoreDescriptionFiles.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "symbols/elf/Elf.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"

#include <QHash>

namespace {

// A 32-bit ELF header is 52 bytes long; the plugin calls below get this length along with the
// header pointer.
constexpr U32 kElfHeaderSize = 52;

QString Message(int number, const QString& argument = QString())
{
  char text[1024] = "";
  const QByteArray arg = argument.toUtf8();
  ERR_Format(number, text, sizeof text, arg.constData());
  return QString::fromUtf8(text);
}

// Lower case gives texts that differ only in case the same key, so the second one is not reported
// again.
U32 WarningKey(const QString& text)
{
  return StringHash(text.toLower());
}

bool HasDataSymbol(const QString& name)
{
  return !ElfApi::FindSymsByName(name, true, false, true, true, false).isEmpty();
}

// The default CPU register-set file of the connected target's core.
QString ConnectedCoreCpuDescriptionFile()
{
  return CDevice::Exists() ? GetCpuDescriptionFileForCore(CDevice::Instance()->GetTargetDeviceInfo().CoreId)
                           : QString();
}

// The program file's raw header when the ELF engine has it open.
const U8* OpenElfHeader(ELF_FILE* file)
{
  if (!file || !ELF_IsOpen(file) || ELF_GetSlot(file) < 0)
    return nullptr;
  if (ELF_GetFileClass(file) == 3)
    return nullptr;
  return ELF_GetFileData(file);
}

}  // namespace

void CProject::AddWarning(const QString& text)
{
  m_pendingWarnings.append(text);
}

// Empties the pending list alone. m_warned stays, so a text that was already reported is not
// logged again.
void CProject::ClearWarnings()
{
  m_pendingWarnings.clear();
}

// Works the list out anew from the current state at each call. Pending warnings come first, the
// latest on top: A added before B gives B, A.
QStringList CProject::GetWarnings() const
{
  QStringList warnings;
  for (const QString& text : m_pendingWarnings)
    warnings.prepend(text);
  if (KScript::IsErrorPending() && !KScript::GetLastError().isEmpty())
    warnings.append(GetScriptFailureText());
  // Without a register set there is no register window to describe.
  const RegisterSet* registers = GetProgramRegisterSet();
  if (registers && !registers->HasCpuDescription() && ConnectedCoreCpuDescriptionFile().isEmpty())
    warnings.append(Message(69));
  // Several unresolved files add the same text; ReportWarnings logs it once because the key is the
  // same.
  for (const QString& svd : m_svdFiles)
    if (!svd.isEmpty() && CFileFinder::Instance()->Resolve(svd).isEmpty())
      warnings.append(Message(69));
  const CORE_PLUGIN_API* api = CorePluginActive ? Core::GetPluginApi() : nullptr;
  if (CDevice::Exists() && CDevice::Instance()->GetTargetDeviceInfo().CoreId >= 1 && !api)
    warnings.append(Message(68));
  const ProjectWindowHooks& hooks = Hooks();
  if (!hooks.rtosPluginPath || hooks.rtosPluginPath().isEmpty()) {
    if (HasDataSymbol(QStringLiteral("OS_Global")))
      warnings.append(Message(72));
    if (HasDataSymbol(QStringLiteral("pxCurrentTCB")))
      warnings.append(Message(73));
  }
  // One atomic load, so the null test and the header check work on the same pointer.
  ELF_FILE* current = ELF_CurrentFile.load();
  if (current) {
    const U8* header = OpenElfHeader(current);
    // No readable header, no active plugin or no check function leads to the same warning as a
    // result of 0.
    if (!header || !api || !api->CheckElfHeader || api->CheckElfHeader(kElfHeaderSize, header) == 0)
      warnings.append(Message(35));
  }
  if (const U8* header = OpenElfHeader(Core::GetProgramFile())) {
    U32 data = 0;
    U32 inst = 0;
    // Here 0 is the result that lets the comparison run, the opposite of CheckElfHeader above.
    // With any other result the byte orders are not compared.
    if (api && api->GetElfEndianess && api->GetElfEndianess(kElfHeaderSize, header, &data, &inst) == 0) {
      const CORE_PLUGIN_CONFIG& config = Core::GetConfig();
      if (data != config.dataEndianness)
        warnings.append(Message(36));
      if (inst != config.instEndianness)
        warnings.append(Message(37));
    }
  }
  for (const QString& name : GetDuplicateCommands())
    warnings.append(Message(75, name));
  return warnings;
}

// Returns how many warnings were logged for the first time; a second call in the same state gives
// 0. New texts are appended to reported, which may be null and is not cleared first.
int CProject::ReportWarnings(QStringList* reported)
{
  int logged = 0;
  for (const QString& text : GetWarnings()) {
    const U32 key = WarningKey(text);
    if (m_warned.contains(key))
      continue;
    LogWarning(text);
    m_warned.insert(key);
    if (reported)
      reported->append(text);
    ++logged;
  }
  return logged;
}

// Its text and key are those of the script failure entry in GetWarnings, so whichever reports
// first silences the other.
int CProject::ReportScriptError()
{
  const QString message = GetScriptFailureText();
  const U32 key = WarningKey(message);
  if (m_warned.contains(key))
    return 0;
  m_warned.insert(key);
  LogWarning(message);
  return 1;
}

QString CProject::GetScriptFailureText() const
{
  const QString path = GetFilePath();
  return Message(74, KScript::GetLastError() + (path.isEmpty() ? QString() : QStringLiteral(" in ") + path));
}

// A missing body gives an empty list without a log entry, as report is passed as false.
QStringList CProject::GetDuplicateCommands() const
{
  const QString text = KScript::GetScriptText();
  int start = 0;
  int end = 0;
  if (text.isEmpty() || FindProjectLoadBody(text, &start, &end, false) < 0)
    return {};
  QHash<QString, int> counts;
  QStringList repeated;
  for (const QString& line : text.mid(start, qMax(0, end - start - 1)).split('\n')) {
    if (!line.contains('('))
      continue;
    const QString name = WordBeforeParenthesis(line);
    const int n = name.isEmpty() ? -1 : FindCommandByName(name);
    if (n < 0 || GetCommandName(n) != name)
      continue;
    if (GetCommandRecord(n).IsRepeatable)
      continue;
    // With three calls of one command, the first finds count 0, the second finds 1 and adds the
    // name, and the third finds 2. So a repeated name is listed once.
    if (counts.value(name) == 1)
      repeated.append(name);
    counts[name] += 1;
  }
  return repeated;
}
