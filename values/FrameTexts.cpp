// The texts the call stack window shows per frame, and a frame's source place.
#include "core/NumberText.h"
#include "device/CoreModule.h"
#include "device/CoreRegSets.h"
#include "symbols/store/ElfApi.h"
#include "values/CallFrame.h"
#include "values/StoreQuery.h"

namespace {

constexpr U32 kFrameNameSize = 64;
const QString kNotAvailable = QStringLiteral("N/A");

QString AddressText(U64 address)
{
  return FormatHex(address, 8, false, true);
}

}  // namespace

// When the frame above is an inline expansion, this frame stands where that expansion was called,
// so the call site is preferred to the line of the PC. Without a usable call site the PC decides,
// and without a valid PC the result is empty.
CSrcLoc GetFrameSrcLoc(const CCallFrame& frame)
{
  const CCallFrame above = GetFrameAbove(frame);
  if (above.Func && AskStore(ElfApi::GetSymTag, above.Func) == ElfApi::kTagInlinedSubroutine) {
    const CSrcLoc callSite = AskStore(ElfApi::GetCallSiteSrcLoc, above.Func);
    if (callSite.IsUsable())
      return callSite;
  }
  if (IsFramePCValid(frame))
    return AskStore(ElfApi::GetPcSrcLoc, static_cast<U32>(GetFramePC(frame)));
  return CSrcLoc();
}

QString GetFrameStackInfoText(const CCallFrame& frame)
{
  QString text;
  if (frame.Inline) {
    text = QStringLiteral("<inline>");
  } else {
    // The rule says where the return address is kept, and evaluating it turns a relative place
    // into a concrete one. If the evaluated location has no text, the rule's own text is shown
    // instead.
    const ELF_SYM_LOC rule = GetFrameRegRule(frame, frame.RAReg);
    const ELF_SYM_LOC evaluated = EvalFrameDataLoc(frame, rule);
    text = QString::fromLatin1(ELF_GetLocText(&evaluated));
    if (text == kNotAvailable)
      text = QString::fromLatin1(ELF_GetLocText(&rule));
    if (text == kNotAvailable)
      return QStringLiteral("<no symbols>");
  }
  return text + QStringLiteral(": ") + AddressText(frame.ReturnAddr);
}

// A frame unwound by the plugin gets its name from the plugin alone: if any step of that fails the
// text is empty, even when Func is set. Other frames show the symbol name, or "@ " and the PC when
// there is no function.
QString GetFrameFuncText(const CCallFrame& frame)
{
  if (frame.UnwoundByPlugin) {
    const CORE_PLUGIN_API* api = Core::GetPluginApi();
    // The signs are tested before the casts, since an index of -1 would become 4294967295.
    const CORE_REG_SET* set =
        frame.Context >= 0 && frame.Index >= 0
            ? Core::GetRegSet(static_cast<U32>(frame.Context), static_cast<U32>(frame.Index))
            : nullptr;
    // The buffer is zeroed and one byte longer than the size passed on, so a name that fills all
    // 64 bytes still ends in a null.
    char name[kFrameNameSize + 1] = {};
    if (api && api->GetFrameName && set && api->GetFrameName(set, name, kFrameNameSize) == 0)
      return QString::fromLatin1(name);
    return QString();
  }
  if (frame.Func)
    return AskStore(ElfApi::GetSymName, frame.Func, 0);
  return QStringLiteral("@ ") + AddressText(GetFramePC(frame));
}

QString GetFrameSourceText(const CCallFrame& frame)
{
  const CSrcLoc loc = GetFrameSrcLoc(frame);
  if (loc.IsUsable())
    return CSrcLoc::GetDisplayText(loc);
  // Without a usable line, the file name of the function is the best that can be shown.
  return frame.Func ? AskStore(ElfApi::GetSymFileName, frame.Func) : QString();
}
