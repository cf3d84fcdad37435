/*
 * Both public functions fetch one slot of the plug-in's table and share one path: ask the slot for
 * a name, resolve it with the file finder, then collapse the install directory.
 */
#include "device/CoreDescriptionFiles.h"

#include "core/PathUtils.h"
#include "device/CoreModule.h"
#include "device/CorePluginHost.h"
#include "symbols/files/FileFinder.h"

namespace {

constexpr U32 kMaxPathBytes = 2048;

QString DescriptionFile(CORE_GetSVDFileFunc named, U32 core, bool besidePlugin)
{
  char name[kMaxPathBytes] = "";
  if (!named || named(core, name, sizeof name) != 0)
    return QString();
  // The slot may have filled the whole buffer, so the last byte is forced to end the text before
  // fromUtf8 scans it.
  name[sizeof name - 1] = '\0';
  CFileFinder* finder = CFileFinder::Instance();
  const bool reported = finder->m_bReport;
  finder->m_bReport = false;
  const QString file = QString::fromUtf8(name);
  QString path = finder->Resolve(file);
  if (path.isEmpty() && besidePlugin)
    path = finder->Resolve(GetDirectory(GetCorePluginPath()) + QLatin1Char('/') + file);
  // The finder is a shared instance: its flag goes back to the caller's setting after both tries,
  // found or not.
  finder->m_bReport = reported;
  // Only a leading install directory: the same text further on is part of a name.
  return finder->CollapsePath(path, QStringLiteral("$(InstallDir)"));
}

}  // namespace

QString GetCpuDescriptionFileForCore(U32 core)
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  return DescriptionFile(api ? api->GetCpuSVDFile : nullptr, core, true);
}

QString GetPeriphDescriptionFileForCore(U32 core)
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  return DescriptionFile(api ? api->GetPeriphSVDFile : nullptr, core, false);
}
