/*
 * Chooses the core plug-in library for a core identifier and takes it through loading,
 * reconfiguring and unloading. A load request builds a configuration from the identifier and the
 * device's byte orders, picks a path (project, default, then the user's pick), checks it, and
 * either reconfigures the running plug-in or unloads it and runs Core::Init. The host state
 * remembers what is loaded and whether the user chose the path, which later selections depend on.
 * SetCorePluginDialogAllowed has to come before a load that may ask the user.
 */
#include "device/CorePluginHost.h"

#include "core/AppInfo.h"
#include "core/ConfirmedPaths.h"
#include "core/FileTypes.h"
#include "core/MessageOutput.h"
#include "core/PathUtils.h"
#include "device/CoreInstCache.h"
#include "device/CoreInternal.h"
#include "device/CoreModule.h"
#include "device/Device.h"

#include <QFileInfo>
#include <QSet>

#include <cstring>
#include <mutex>

namespace {

constexpr U32 kPathSize = 2048;
constexpr int kMaxCheckText = 255;

const char* const kDialogTitle = "Project Warning";
const char* const kDialogText =
  "Tarsus could not locate the target core support plugin for the selected device.\n"
  "Please specify the file location manually.";
const char* const kDialogIcon = "exclamation.png";

struct HostState {
  U32 coreId = 0;
  bool loaded = false;
  char path[kPathSize] = "";
  bool dialogAllowed = false;
  bool userChoice = false;
  QSet<QString> warnedPaths;  // project paths refused once already
};

// The host's state follows the plug-in library, which is the process's; the
// hooks are their installers', who clear them when they go.
HostState host;
CorePluginHostHooks hooks;

HostState& Host()
{
  return host;
}

CorePluginHostHooks& Hooks()
{
  return hooks;
}

// out must hold kPathSize bytes. At most 2,047 bytes of UTF-8 are copied, which leaves room for
// the terminator.
void CopyPath(const QString& path, char* out)
{
  QByteArray bytes = path.toUtf8();
  bytes.truncate(kPathSize - 1);
  std::memcpy(out, bytes.constData(), bytes.size());
  out[bytes.size()] = '\0';
}

QString PathText(const char* path)
{
  // strnlen keeps the read inside the 2,048 bytes even when no terminator is there.
  return QString::fromUtf8(path, static_cast<int>(strnlen(path, kPathSize)));
}

bool SameFileName(const QString& a, const QString& b)
{
  // Directories and letter case are ignored: /a/CorePluginARM.so matches /b/corepluginarm.so.
  return QFileInfo(a).fileName().compare(QFileInfo(b).fileName(), Qt::CaseInsensitive) == 0;
}

bool IsRegularFile(const QString& path)
{
  const QFileInfo info(path);
  return !path.isEmpty() && info.exists() && info.isFile();
}

const char* DefaultFileName(U32 coreId)
{
  // The top byte of the identifier picks the library: 0x0E000000 gives 14 and the ARM file,
  // 0x13000000 gives 19 and the RISC-V file.
  switch (coreId >> 24) {
  case 3: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 14: case 15:
    return "CorePluginARM";
  case 19:
    return "CorePluginRISCV";
  default:
    return nullptr;
  }
}

QString ProjectPath()
{
  return Hooks().getProjectPath ? Hooks().getProjectPath() : QString();
}

void SetProjectPath(const QString& path)
{
  if (Hooks().setProjectPath)
    Hooks().setProjectPath(path);
}

// A project names a native library to load: one outside the plug-ins
// directory is taken only once the user has confirmed its path.
bool IsTrustedPluginPath(const QString& path)
{
  const QString resolved = ResolveHostPath(path, GetProjectDir());
  if (IsPathInside(resolved, GetPluginsDir()) || IsPathConfirmed(resolved))
    return true;
  // The refusal is repeated on later calls, but its message is given once per resolved path until
  // ResetCorePluginHost empties the set.
  if (!Host().warnedPaths.contains(resolved)) {
    Host().warnedPaths.insert(resolved);
    const QString text = QStringLiteral(
      "Project Warning: target core support plugin %1 lies outside the plug-ins directory and was not "
      "confirmed; the default plugin is used.").arg(path);
    OutputMsg(text.toUtf8().constData(), MSG_CORE_PLUGIN_ERROR);
    if (Hooks().addProjectWarning)
      Hooks().addProjectWarning(text);
  }
  return false;
}

int GetProjectCorePluginPath(U32 coreId, char* path)
{
  QString project = ProjectPath();
  // A path the user picked stays in the project while its file name equals the default name for
  // this core. After a pick of CorePluginARM.so, a change to a core of family 19 finds
  // CorePluginRISCV as the default, so the project's entry is emptied and selection starts over.
  if (Host().userChoice) {
    char defaultPath[kPathSize];
    const bool keep = !project.isEmpty() && GetDefaultCorePluginPath(coreId, defaultPath) == 0 &&
                      SameFileName(project, PathText(defaultPath));
    if (!keep && !project.isEmpty()) {
      project.clear();
      SetProjectPath(project);
    }
  }
  if (project.isEmpty() || !IsTrustedPluginPath(project))
    return -1;
  CopyPath(project, path);
  return 0;
}

bool IsValidCoreId(U32 coreId)
{
  // The signed test also rejects identifiers with the top bit set, so 1 to 0x7FFFFFFF remain.
  return coreId != 0 && static_cast<I32>(coreId) > 0;
}

// The configuration for the core with the device's byte orders; a core
// identifier that names no device asks nobody for a file.
int BuildConfig(U32 coreId, CORE_PLUGIN_CONFIG* config)
{
  // Zeroing leaves an empty path when selection is skipped; CheckCorePluginConfig then stops at
  // the core identifier, before it looks at the path.
  std::memset(config, 0, sizeof *config);
  config->coreId = coreId;
  CDevice* device = CDevice::Instance();
  config->dataEndianness = device->DataEndian.load();
  config->instEndianness = device->InstEndian.load();
  if (IsValidCoreId(coreId))
    SelectCorePluginPath(coreId, config->path);
  return CheckCorePluginConfig(config);
}

int ReadStaticInfo(const CORE_PLUGIN_API* api)
{
  CORE_STATIC_INFO info{};
  if (!api->GetStaticInfo || api->GetStaticInfo(&info, kCoreStaticInfoSize) != 0) {
    Core::LogText("Error reading static core information from plugin", CORE_LOG_ERROR);
    return -1;
  }
  if (Core::CheckStaticInfo(info) != 0)
    return -1;
  // Stored after both checks, so a failed read leaves the module's information as it was.
  Core::MutableStaticInfo() = info;
  return 0;
}

int ReconfigureWith(const CORE_PLUGIN_CONFIG& config)
{
  std::lock_guard<std::recursive_mutex> lock(CDevice::Instance()->DeviceLock());
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  if (!api || !api->Reconfigure)
    return -1;
  const int result = api->Reconfigure(&config);
  // A non-zero result returns before the configuration and caches are touched;
  // LoadCorePluginForCore tells 1 apart from the other failures.
  if (result != 0)
    return result;
  Core::SetConfig(&config);
  Core::ClearCaches();
  if (ReadStaticInfo(api) != 0)
    return -1;
  CorePluginActive.store(true);
  return 0;
}

}  // namespace

void SetCorePluginHostHooks(const CorePluginHostHooks& given)
{
  if (given.getProjectPath)
    hooks.getProjectPath = given.getProjectPath;
  if (given.setProjectPath)
    hooks.setProjectPath = given.setProjectPath;
  if (given.addProjectWarning)
    hooks.addProjectWarning = given.addProjectWarning;
  if (given.askForFile)
    hooks.askForFile = given.askForFile;
}

void ClearCorePluginHostHooks(U32 which)
{
  if (which & CORE_HOOK_GET_PROJECT_PATH)
    hooks.getProjectPath = nullptr;
  if (which & CORE_HOOK_SET_PROJECT_PATH)
    hooks.setProjectPath = nullptr;
  if (which & CORE_HOOK_ADD_PROJECT_WARNING)
    hooks.addProjectWarning = nullptr;
  if (which & CORE_HOOK_ASK_FOR_FILE)
    hooks.askForFile = nullptr;
}

void SetCorePluginDialogAllowed(bool allowed)
{
  Host().dialogAllowed = allowed;
}

int GetDefaultCorePluginPath(U32 coreId, char* path)
{
  path[0] = '\0';
  const char* name = DefaultFileName(coreId);
  if (!name)
    return -1;
  const QString file = GetPluginsDir() + "/" + "Core" + "/" + name + "." + GetDllSuffix();
  CopyPath(NormalizeSlashes(file), path);
  return 0;
}

int SelectCorePluginPath(U32 coreId, char* path)
{
  if (GetProjectCorePluginPath(coreId, path) == 0)
    return 0;
  const bool hasDefault = GetDefaultCorePluginPath(coreId, path) == 0;
  // Without permission to ask, the default path is returned even if no such file exists, and
  // CheckCorePluginConfig then reports it with its path.
  if (hasDefault && (IsRegularFile(PathText(path)) || !Host().dialogAllowed))
    return 0;
  if (Host().dialogAllowed && Hooks().askForFile) {
    const QString chosen = Hooks().askForFile(kDialogTitle, kDialogText, kDialogIcon);
    if (!chosen.isEmpty()) {
      CopyPath(chosen, path);
      SetProjectPath(PathText(path));
      // Makes GetProjectCorePluginPath compare this path with the default name at the next
      // selection.
      Host().userChoice = true;
      // A file the user picked counts as confirmed.
      ConfirmPath(ResolveHostPath(PathText(path), GetProjectDir()));
      return 0;
    }
  }
  // Reached when the core has no default, or its file is missing while asking is allowed, and no
  // file was picked.
  path[0] = '\0';
  return -1;
}

int CheckCorePluginConfig(const CORE_PLUGIN_CONFIG* config)
{
  QString error;
  if (!config || !IsValidCoreId(config->coreId))
    error = "Project Warning: unknown target device specified.";
  else if (config->path[0] == '\0')
    error = "Project Warning: target core support plugin not specified and could not determine default.";
  else if (!IsRegularFile(PathText(config->path)))
    error = QString("Project Warning: target core support plugin not found at %1").arg(PathText(config->path)).left(kMaxCheckText);
  if (error.isEmpty())
    return 0;
  OutputMsg(error.toUtf8().constData(), MSG_CORE_PLUGIN_ERROR);
  return -1;
}

// A plug-in with the same file name is reconfigured in place; a result of 1 ends the request with
// that plug-in still loaded, while any other failure falls through to an unload and a fresh
// Core::Init.
int LoadCorePluginForCore(U32 coreId)
{
  CORE_PLUGIN_CONFIG config;
  if (BuildConfig(coreId, &config) != 0) {
    UnloadCorePlugin();
    return -1;
  }
  Host().coreId = coreId;
  if (Host().loaded && SameFileName(PathText(config.path), PathText(Host().path))) {
    const int result = ReconfigureWith(config);
    if (result == 1)
      return 1;
    if (result == 0)
      return 2;
  }
  if (UnloadCorePlugin() < 0) {
    OutputMsg("Failed to deinitialize target core support plugin prior to initialization", MSG_CORE_PLUGIN_ERROR);
    return -1;
  }
  // Set again because UnloadCorePlugin has reset it to 0.
  Host().coreId = coreId;
  std::memcpy(Host().path, config.path, kPathSize);
  int result;
  {
    std::lock_guard<std::recursive_mutex> lock(CDevice::Instance()->DeviceLock());
    result = Core::Init(&config);
  }
  Host().loaded = result >= 0;
  return result;
}

int ReconfigureCorePlugin()
{
  if (!Host().loaded) {
    // The message is given only when a log file path is set.
    if (GetLogFilePath())
      OutputMsg("Target core support plugin reconfiguration requested but plugin is not initialized",
                MSG_CORE_PLUGIN_WARNING);
    return -1;
  }
  CORE_PLUGIN_CONFIG config;
  if (BuildConfig(Host().coreId, &config) != 0)
    return -1;
  return ReconfigureWith(config);
}

int UnloadCorePlugin()
{
  int result = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(CDevice::Instance()->DeviceLock());
    if (Core::IsInitialised())
      result = Core::Deinit();
  }
  if (result < 0) {
    OutputMsg("Target core support plugin deinitialization failed", MSG_CORE_PLUGIN_ERROR);
  } else {
    Host().coreId = 0;
    Host().path[0] = '\0';
  }
  // A failed deinitialisation keeps the plug-in marked as loaded, with its path and core
  // identifier, so IsCorePluginLoaded still answers true.
  Host().loaded = result < 0;
  return result;
}

bool IsCorePluginLoaded()
{
  return Host().loaded;
}

U32 GetCorePluginCoreId()
{
  return Host().coreId;
}

QString GetCorePluginPath()
{
  return PathText(Host().path);
}

void ResetCorePluginHost()
{
  Host().userChoice = false;
  Host().dialogAllowed = false;
  Host().warnedPaths.clear();
}
