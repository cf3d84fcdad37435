// The main window's Target commands: registers and memory read and written
// one value at a time, memory filled, saved and loaded, the access width,
// power, byte order and the memory map. Reads are synchronous through the
// script layer; every write is a device job. The commands that can fail
// store -1 on failure, so that a script tells a failure from a value.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/KapiTargetAccess.h"
#include "commands/SysVars.h"
#include "core/EnumTable.h"
#include "core/NumberParse.h"
#include "core/PrefValues.h"
#include "core/ValueText.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "device/DeviceDataManager.h"
#include "symbols/files/FileFinder.h"
#include "ui/data/MemoryWindow.h"
#include "ui/data/RegisterWindow.h"
#include "ui/graphs/MemoryUsageWindow.h"
#include "ui/graphs/model/MemoryMap.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <algorithm>
#include <deque>
#include <thread>
#include <vector>

namespace {

constexpr U32 kNoRegIndex = 0xFFFFFFFF;
// A fill larger than this goes as several jobs, so that no buffer of the
// whole range is ever made.
constexpr U32 kFillPieceBytes = 1u << 20;
// Fewer than a script's job wait follows, so that it sees the last pieces.
constexpr size_t kFillPiecesInFlight = 8;

// A command with its arguments on a connected target; otherwise its result
// is -1 (with "not connected" when that is why).
bool ConnectedTargetCommand(int n)
{
  bool ok = CheckCommandArgCount(n, -1);
  if (ok && !CDevice::Instance()->Connected) {
    SetCommandStatusText(n, "not connected");
    ok = false;
  }
  if (!ok)
    SetCommandResult(n, -1);
  return ok;
}

// "not connected" or "program is running"; null when the target is halted.
const char* HaltedTargetRefusal()
{
  CDevice* device = CDevice::Instance();
  return !device->Connected ? "not connected" : !device->Halted ? "program is running" : nullptr;
}

// Address text: hexadecimal, unit letters and separators as typed.
bool ParseAddressText(const QString& text, U64* value)
{
  bool ok = false;
  const I64 number = ParseNumber(text, 16, &ok);
  *value = static_cast<U64>(number);
  return ok;
}

// A register number mapped through the core plug-in; kNoRegIndex when the
// text is no number or the plug-in maps it to none.
U32 MapRegisterNumber(const QString& text)
{
  bool isNumber = false;
  const U32 coreIndex = text.toUInt(&isNumber, 0);
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  if (!isNumber || !api || !api->GetKestrelRegIndex)
    return kNoRegIndex;
  const U32 index = api->GetKestrelRegIndex(coreIndex);
  return static_cast<int>(index) < 0 ? kNoRegIndex : index;
}

// Until the device thread has run the job, or no write is left to run (the
// job was dropped with the connection).
void WaitForFillPiece(U64 jobId)
{
  CDevice* device = CDevice::Instance();
  for (;;) {
    U32 ring = 4;
    if (device->GetJobOutcome(jobId) >= 0 || device->FindUnfinishedJob(JT_WRITE_MEM, &ring) < 0)
      return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    std::this_thread::yield();
  }
}

QByteArray ZoneArg(const QStringList& args, int i)
{
  return args.value(i).toUtf8();
}

}  // namespace

// ---- Registers ----

void CMainWindow::OnActionTargetSetRegTriggered()
{
  if (!CheckCommandArgCount(kTargetSetReg, -1)) {
    SetCommandResult(kTargetSetReg, -1);
    return;
  }
  const QStringList args = GetCommandArgs(kTargetSetReg);
  if (const char* refusal = HaltedTargetRefusal()) {
    SetCommandStatusText(kTargetSetReg, refusal);
    SetCommandResult(kTargetSetReg, -1);
    return;
  }
  bool ok = false;
  const U64 value = args[1].toULongLong(&ok, 0);
  if (!ok) {
    SetCommandStatusText(kTargetSetReg, "not a number", args[1]);
    SetCommandResult(kTargetSetReg, -1);
    return;
  }
  SetCommandArgs(kTargetSetReg, args[0], args[1]);
  SetCommandResult(kTargetSetReg, 0);
  U32 index = MapRegisterNumber(args[0]);
  if (index == kNoRegIndex) {
    const CRegisterWindow* registers = CRegisterWindow::GetInstance(0);
    const int named = registers ? registers->GetKestrelRegIdx(args[0]) : -1;
    index = named >= 0 ? static_cast<U32>(named) : kNoRegIndex;
  }
  if (index == kNoRegIndex) {
    const CRegisterWindow* registers = CRegisterWindow::GetInstance(0);
    if (registers && registers->GetCPReg(args[0])) {
      CDevice::Instance()->WriteCPRegAsync(args[0].toUtf8().constData(), value);
      return;
    }
    SetCommandStatusText(kTargetSetReg, "invalid parameter", args[0]);
    SetCommandResult(kTargetSetReg, -1);
    return;
  }
  CDeviceDataManager::WriteReg(index, value);
}

void CMainWindow::OnActionTargetGetRegTriggered()
{
  if (!CheckCommandArgCount(kTargetGetReg, -1)) {
    SetCommandResult(kTargetGetReg, -1);
    return;
  }
  const QString reg = GetCommandArgs(kTargetGetReg).value(0);
  if (const char* refusal = HaltedTargetRefusal()) {
    SetCommandStatusText(kTargetGetReg, refusal);
    SetCommandResult(kTargetGetReg, -1);
    return;
  }
  SetCommandArgs(kTargetGetReg, reg);
  U64 value = 0;
  if (KAPI::ReadTargetReg(reg.toUtf8().constData(), &value) < 0) {
    SetCommandStatusText(kTargetGetReg, "invalid parameter", reg);
    SetCommandResult(kTargetGetReg, -1);
    return;
  }
  SetCommandResult(kTargetGetReg, static_cast<I64>(value));
}

// ---- Memory values ----

void CMainWindow::OnActionTargetWriteXTriggered(U8 size)
{
  int n = -1;
  switch (size) {
  case 1: n = kTargetWriteU8; break;
  case 2: n = kTargetWriteU16; break;
  case 4: n = kTargetWriteU32; break;
  case 8: n = kTargetWriteU64; break;
  default:
    qWarning().noquote() << QString("cannot write integers of size %1 to target memory").arg(size);
    return;
  }
  if (!ConnectedTargetCommand(n))
    return;
  const QStringList args = GetCommandArgs(n);
  bool ok = false;
  const U32 address = args[0].toUInt(&ok, 16);
  if (!ok) {
    SetCommandStatusText(n, "invalid parameter", args[0]);
    SetCommandResult(n, -1);
    return;
  }
  const U64 value = args[1].toULongLong(&ok, 0);
  if (!ok) {
    SetCommandStatusText(n, "invalid parameter", args[1]);
    SetCommandResult(n, -1);
    return;
  }
  U8 bytes[8];
  for (U32 i = 0; i < 8; ++i)
    bytes[i] = static_cast<U8>(value >> (8 * i));
  // Through the data manager, which takes the zone for a running target.
  CDeviceDataManager::WriteMemAsync(address, size, bytes, 0, static_cast<I8>(GetPrefValue(VAR_ACCESS_WIDTH)),
                                    MEM_FLAG_DOWNLOAD, nullptr);
  SetCommandArgs(n, args[0], args[1]);
  SetCommandResult(n, 0);
}

void CMainWindow::OnActionTargetWriteU8Triggered()
{
  OnActionTargetWriteXTriggered(1);
}

void CMainWindow::OnActionTargetWriteU16Triggered()
{
  OnActionTargetWriteXTriggered(2);
}

void CMainWindow::OnActionTargetWriteU32Triggered()
{
  OnActionTargetWriteXTriggered(4);
}

// Eight bytes of the 64-bit value: a write that kept only the low half would
// lose the script's high word.
void CMainWindow::OnActionTargetWriteU64Triggered()
{
  OnActionTargetWriteXTriggered(8);
}

void CMainWindow::OnActionTargetReadXTriggered(U8 size)
{
  int n = -1;
  switch (size) {
  case 1: n = kTargetReadU8; break;
  case 2: n = kTargetReadU16; break;
  case 4: n = kTargetReadU32; break;
  default:
    qWarning().noquote() << QString("cannot read integers of size %1 from target memory").arg(size);
    return;
  }
  if (!ConnectedTargetCommand(n))
    return;
  const QString text = GetCommandArgs(n).value(0);
  SetCommandArgs(n, text);
  bool ok = false;
  const U32 address = text.toUInt(&ok, 16);
  if (!ok) {
    SetCommandStatusText(n, "invalid parameter", text);
    SetCommandResult(n, -1);
    return;
  }
  U8 bytes[8] = {};
  if (KAPI::ReadTargetMem(address, size, bytes) < 0) {
    SetCommandStatusText(n, "could not read target memory", text);
    SetCommandResult(n, -1);
    return;
  }
  U64 value = 0;
  for (U32 i = 0; i < size; ++i)
    value |= static_cast<U64>(bytes[i]) << (8 * i);
  SetCommandResult(n, static_cast<I64>(value));
}

void CMainWindow::OnActionTargetReadU8Triggered()
{
  OnActionTargetReadXTriggered(1);
}

void CMainWindow::OnActionTargetReadU16Triggered()
{
  OnActionTargetReadXTriggered(2);
}

void CMainWindow::OnActionTargetReadU32Triggered()
{
  OnActionTargetReadXTriggered(4);
}

// ---- Memory blocks ----

void CMainWindow::OnActionTargetFillMemoryTriggered()
{
  const QStringList args = GetCommandArgs(kTargetFillMemory);
  if (args.size() < 3) {
    SetCommandResult(kTargetFillMemory, -1);
    return;
  }
  CDevice* device = CDevice::Instance();
  if (!device->Connected) {
    SetCommandStatusText(kTargetFillMemory, "not connected");
    SetCommandResult(kTargetFillMemory, -1);
    return;
  }
  U64 address = 0;
  bool countOk = false;
  bool valueOk = false;
  const bool addressOk = ParseAddressText(args[0], &address) && address <= 0xFFFFFFFFull;
  const U32 count = args[1].toUInt(&countOk, 0);
  const U32 value = args[2].toUInt(&valueOk, 0);
  // A range that passes the end of the address space is refused whole.
  const int refused = !addressOk ? 0 : !countOk || address + count > 0x100000000ull ? 1 : !valueOk ? 2 : -1;
  if (refused >= 0) {
    SetCommandStatusText(kTargetFillMemory, "invalid parameter", args[refused]);
    SetCommandResult(kTargetFillMemory, -1);
    return;
  }
  const U32 flags = device->Caps[HW_CAP_BMA].load() == 1 ? U32(MEM_FLAG_DOWNLOAD)
                                                          : U32(MEM_FLAG_DOWNLOAD | MEM_FLAG_HALT);
  const QByteArray zone = ZoneArg(args, 3);
  const std::vector<U8> piece(std::min(count, kFillPieceBytes), static_cast<U8>(value));
  std::deque<U64> inFlight;
  for (U64 done = 0; done < count;) {
    const U32 n = static_cast<U32>(std::min<U64>(count - done, kFillPieceBytes));
    // Each job holds a copy of its piece: a few at a time bound the memory.
    if (inFlight.size() >= kFillPiecesInFlight) {
      WaitForFillPiece(inFlight.front());
      inFlight.pop_front();
    }
    inFlight.push_back(device->NextJobId());
    CDeviceDataManager::WriteMemAsync(static_cast<U32>(address + done), n, piece.data(), 0,
                                      static_cast<I8>(GetPrefValue(VAR_ACCESS_WIDTH)), flags,
                                      zone.isEmpty() ? nullptr : zone.constData());
    done += n;
  }
  SetCommandArgs(kTargetFillMemory, args[0], args[1], args[2]);
  SetCommandResult(kTargetFillMemory, 0);
}

void CMainWindow::OnActionTargetSaveMemoryTriggered()
{
  const QStringList args = GetCommandArgs(kTargetSaveMemory);
  if (args.size() < 3) {
    SetCommandResult(kTargetSaveMemory, -1);
    return;
  }
  if (!CDevice::Instance()->Connected) {
    SetCommandStatusText(kTargetSaveMemory, "not connected");
    SetCommandResult(kTargetSaveMemory, -1);
    return;
  }
  const QString path = CFileFinder::Instance()->Expand(args[0]);
  if (!QFileInfo::exists(path)) {
    // The file is made and dropped again: a path that cannot be written fails now.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
      SetCommandStatusText(kTargetSaveMemory, "invalid filename", args[0]);
      SetCommandResult(kTargetSaveMemory, -1);
      return;
    }
    probe.close();
    probe.remove();
  }
  U64 address = 0;
  if (!ParseAddressText(args[1], &address) || address > 0xFFFFFFFFull) {
    SetCommandStatusText(kTargetSaveMemory, "invalid parameter", args[1]);
    SetCommandResult(kTargetSaveMemory, -1);
    return;
  }
  bool ok = false;
  const U32 size = args[2].toUInt(&ok, 0);
  if (!ok || address + size > 0x100000000ull) {
    SetCommandStatusText(kTargetSaveMemory, "invalid parameter", args[2]);
    SetCommandResult(kTargetSaveMemory, -1);
    return;
  }
  // The first memory window reads for the save, docked or not.
  CMemoryWindow* window = CMemoryWindow::GetInstance(0);
  if (!window) {
    SetCommandStatusText(kTargetSaveMemory, "no memory window");
    SetCommandResult(kTargetSaveMemory, -1);
    return;
  }
  window->SaveMemoryToFile(path, static_cast<U32>(address), size, args.value(3));
  SetCommandArgs(kTargetSaveMemory, args[0], args[1], args[2]);
  SetCommandResult(kTargetSaveMemory, 0);
}

void CMainWindow::OnActionTargetLoadMemoryTriggered()
{
  const QStringList args = GetCommandArgs(kTargetLoadMemory);
  if (!CDevice::Instance()->Connected) {
    SetCommandStatusText(kTargetLoadMemory, "not connected");
    SetCommandResult(kTargetLoadMemory, -1);
    return;
  }
  const QString path = CFileFinder::Instance()->Resolve(args.value(0));
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    SetCommandStatusText(kTargetLoadMemory, "file not found", args.value(0));
    SetCommandResult(kTargetLoadMemory, -1);
    return;
  }
  U64 address = 0;
  if (!ParseAddressText(args.value(1), &address) || address > 0xFFFFFFFFull) {
    SetCommandStatusText(kTargetLoadMemory, "invalid parameter", args.value(1));
    SetCommandResult(kTargetLoadMemory, -1);
    return;
  }
  SetBinLoadAddress(static_cast<I64>(address));
  if (!DownloadProgram(path, args.value(2), DOWNLOAD_MODE_PLAIN)) {
    SetCommandStatusText(kTargetLoadMemory, "file holds no data", args.value(0));
    SetCommandResult(kTargetLoadMemory, -1);
    return;
  }
  SetCommandArgs(kTargetLoadMemory, args.value(0), args.value(1));
  SetCommandResult(kTargetLoadMemory, 0);
}

// ---- Configuration and memory map ----

void CMainWindow::OnActionSetAccessWidthTriggered()
{
  if (!CheckCommandArgCount(kTargetSetAccessWidth, -1))
    return;
  const int width = ParseEnumValue(GetCommandArgs(kTargetSetAccessWidth).value(0));
  if (width == -1) {
    SetCommandStatusText(kTargetSetAccessWidth, "invalid parameter");
    return;
  }
  SysVarSetValue(GetSysVar(VAR_ACCESS_WIDTH), width, false);
}

void CMainWindow::OnActionTargetPowerTriggered()
{
  if (!CheckCommandArgCount(kTargetPowerOn, -1))
    return;
  bool ok = false;
  const bool on = StringToBool(GetCommandArgs(kTargetPowerOn).value(0), &ok);
  if (!ok) {
    SetCommandStatusText(kTargetPowerOn, "invalid parameter");
    return;
  }
  PerformEditSysVar(VAR_TARGET_POWER_ON, on ? 1 : 0, true);
}

void CMainWindow::OnActionTargetSetEndianessTriggered()
{
  if (!CheckCommandArgCount(kTargetSetEndianess, -1))
    return;
  bool ok = false;
  const U32 bigEndian = GetCommandArgs(kTargetSetEndianess).value(0).toUInt(&ok, 10);
  if (!ok) {
    SetCommandStatusText(kTargetSetEndianess, "invalid parameter");
    return;
  }
  CDevice::Instance()->SetConfigParamAsync(DEV_CONFIG_ENDIAN, bigEndian != 0 ? 1 : 0);
}

void CMainWindow::OnActionTargetLoadMemoryMapTriggered()
{
  if (!CheckCommandArgCount(kTargetLoadMemoryMap, -1))
    return;
  const QString path = CFileFinder::Instance()->Resolve(GetCommandArgs(kTargetLoadMemoryMap).value(0));
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    SetCommandStatusText(kTargetLoadMemoryMap, "file not found");
    return;
  }
  // Read whole first: a file that does not read leaves the map as it was.
  QStringList errors;
  if (MemMap_ReplaceSegments(QFile::encodeName(path).constData(), &errors) < 0) {
    SetCommandStatusText(kTargetLoadMemoryMap,
                         QStringLiteral("invalid memory map file %1: %2").arg(path, errors.join(QLatin1Char(' '))));
    return;
  }
  CMemoryUsageWindow::Instance()->Update();
}

void CMainWindow::OnActionTargetAddMemorySegmentTriggered()
{
  if (!CheckCommandArgCount(kTargetAddMemorySegment, -1))
    return;
  const QStringList args = GetCommandArgs(kTargetAddMemorySegment);
  bool ok = false;
  const U64 addr = args[1].toULongLong(&ok, 0);
  if (!ok) {
    SetCommandStatusText(kTargetAddMemorySegment, "invalid parameter", args[1]);
    return;
  }
  const U64 size = args[2].toULongLong(&ok, 0);
  if (!ok) {
    SetCommandStatusText(kTargetAddMemorySegment, "invalid parameter", args[2]);
    return;
  }
  // A size of 0 adds nothing, without a message.
  if (MemMap_AddSegment(addr, size, args[0].toUtf8().constData()) < 0)
    return;
  CMemoryUsageWindow::Instance()->Update();
}
