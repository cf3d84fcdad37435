/*
 * Packs script arguments as QVariants, runs the command through PerformCommand and waits for the
 * device jobs it scheduled. The packing helpers turn a null string or an out-of-range constant
 * into an empty text instead of failing. RunCommand notes the refusal count and the next job id
 * before the command runs, so that afterwards it can tell this command's jobs from earlier ones.
 * ScriptResult narrows the result to an int last, because RunCommand needs the 64-bit sign to
 * decide whether to wait.
 */
#include "commands/KapiCommandPath.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/KapiTargetAccess.h"
#include "core/EnumTable.h"
#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "device/Device.h"

#include <vector>

namespace KAPI {

namespace {

// Jobs the GUI thread had refused so far; none without a device object.
U32 GuiJobRefusals()
{
  return CDevice::Exists() ? CDevice::Instance()->GuiJobRefusals() : 0;
}

QVariant Name(const char* name)
{
  return QVariant(QString::fromLatin1(name ? name : ""));
}

const char* Lookup(U32 value, std::initializer_list<const char*> names)
{
  // The value is unsigned, so one comparison covers both ends: -1 cast to U32 is 0xFFFFFFFF and
  // gives the empty text.
  return value < names.size() ? names.begin()[value] : "";
}

}  // namespace

QVariant Text(const char* text)
{
  return QVariant(QString::fromUtf8(text ? text : ""));
}

QVariant Decimal(I64 value)
{
  return QVariant(QString::number(value));
}

QVariant UnsignedDecimal(U64 value)
{
  return QVariant(QString::number(value));
}

QVariant Hex8(U32 value)
{
  return QVariant(FormatHex(value, 8, true, false));
}

QVariant Hex(U64 value)
{
  return QVariant(FormatHex(value, 0, true, false));
}

QVariant BreakTypeName(U32 type)
{
  return Name(type <= BP_TYPE_MIXED ? BPTypeToString(static_cast<int>(type)) : "");
}

QVariant AccessTypeName(U32 type)
{
  return Name(type <= 3 ? AccessTypeToString(static_cast<int>(type)) : "");
}

QVariant AccessSizeName(U32 size)
{
  return Name(size <= 4 ? AccessWidthToString(static_cast<int>(size)) : "");
}

QVariant TracepointOpName(U32 operation)
{
  return Name(Lookup(operation, {"TP_OP_START", "TP_OP_STOP"}));
}

QVariant ResetModeName(U32 mode)
{
  return Name(Lookup(mode, {"RM_RESET_HALT", "RM_BREAK_AT_SYMBOL", "RM_RESET_AND_RUN"}));
}

QVariant ConnectModeName(U32 mode)
{
  return Name(Lookup(mode, {"CM_DOWNLOAD_RESET", "CM_ATTACH", "CM_ATTACH_HALT"}));
}

I64 RunCommand(int n, std::initializer_list<QVariant> args, const JobWaits& waits)
{
  std::vector<QVariant> a(args);
  // PerformCommand takes exactly eight arguments: missing ones become invalid QVariants, and a
  // ninth would be dropped silently.
  a.resize(8);
  const U32 refusedBefore = GuiJobRefusals();
  const U64 firstJob = CDevice::Exists() ? CDevice::Instance()->NextJobId() : kNoJobId;
  const I64 result = PerformCommand(n, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
  const bool refused = GuiJobRefusals() != refusedBefore;
  bool failed = false;
  if (result >= 0 || waits.when == WAIT_ALWAYS) {
    for (U32 type : {waits.first, waits.second}) {
      // The |= does not short-circuit, so the second job type is waited for even when the first
      // one failed.
      if (type != 0)
        failed |= JobWaitFailed(GetCommandName(n), type, WaitForJobEvents(type, waits.processEvents, firstJob));
    }
  }
  // The command's own negative result wins over a refused or failed job, and no refusal line is
  // logged for it.
  if (result < 0)
    return result;
  if (refused)
    LogError(QStringLiteral("%1: the target job was not scheduled").arg(GetCommandName(n)));
  return refused || failed ? kCommandFailed : result;
}

int ScriptResult(I64 result)
{
  // The sign is tested on all 64 bits: 0x100000005 gives 5, and 0x80000000 counts as success here
  // although the int is negative.
  return result < 0 ? static_cast<int>(result) : static_cast<int>(static_cast<U32>(result));
}

}  // namespace KAPI
