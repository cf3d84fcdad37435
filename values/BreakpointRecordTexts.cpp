// The location texts of the three record kinds and the sentences of their
// extras, with the keyword and value stretches the views colour.
#include "values/BreakpointRecord.h"

#include "core/EnumTable.h"
#include "core/NumberText.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "values/WatchpointLocation.h"

#include <algorithm>
#include <cmath>

namespace {

// floor(log2(value)) / 4 + 1 hexadecimal digits; one for 0.
int DigitsNeeded(U64 value)
{
  // The logarithm of 0 is minus infinity, which has no valid int, so 0 is handled before it.
  if (value == 0)
    return 1;
  // The cast cuts to a whole bit number before the division by 4: 0xFF gives 7 and 2 digits, 0x100
  // gives 8 and 3 digits. Callers pass 32-bit values, which a double holds exactly.
  return static_cast<int>(std::floor(std::log2(static_cast<double>(value)))) / 4 + 1;
}

// The compared bits in full, at least as wide as the value: cut to the
// value's digits, a mask would hide compared bits. 32 bits, as the probe
// compares them.
QString CompareMaskText(U32 keep, U32 value)
{
  // With keep 0xF and value 0x120 the widths are 1 and 3, so the mask is written with 3 digits.
  return FormatHex(keep, std::max(DigitsNeeded(keep), DigitsNeeded(value)), true, false);
}

class Sentence {
public:
  explicit Sentence(QList<DescriptionSpan>* spans) : m_spans(spans) {}
  void Add(const QString& piece, bool keyword)
  {
    // The span is taken before the piece is appended, so the current length is its start: "When"
    // gives 0 and 4, then " x > 3" gives 4 and 6.
    if (m_spans)
      m_spans->append({m_text.size(), piece.size(), keyword});
    m_text += piece;
  }
  // The comma goes into the text without a span, so spans need not touch each other; later starts
  // still count it.
  void Separator()
  {
    if (!m_text.isEmpty())
      m_text += QStringLiteral(", ");
  }
  bool IsEmpty() const { return m_text.isEmpty(); }
  QString Text() const { return m_text; }

private:
  QString m_text;
  // Null when the caller wants the text alone; the list stays the caller's.
  QList<DescriptionSpan>* m_spans;
};

QString TypeDisplayText(BP_TYPES type)
{
  return QString::fromLatin1(GetEnumText(BPTypeToString(type)));
}

}  // namespace

// ---- Code breakpoints ----

namespace {

// A usable source location wins over the address. A record with neither gives the text of
// 0xFFFFFFFF, the same as a default record's, so its user-file line leaves the location out.
QString CodeLocationText(const BreakpointRecord& r, bool blocks)
{
  if (r.location.IsUsable())
    return CSrcLoc::GetDisplayText(r.location);
  return FormatHex(static_cast<U32>(r.address), 8, false, blocks);
}

QString TracepointLocationText(const TracepointRecord& r, bool blocks)
{
  // The all ones of "none" fail the range test, so they are never cut to 32 bits and looked up as
  // a real address.
  if (r.FromSource && r.Addr <= 0xFFFFFFFFull) {
    const CSrcLoc loc = ElfApi::GetSrcLoc(static_cast<U32>(r.Addr));
    if (loc.IsUsable())
      return CSrcLoc::GetDisplayText(loc);
  }
  return FormatHex(static_cast<U32>(r.Addr), 8, true, blocks);
}

}  // namespace

QString BreakpointRecord::GetLocationDisplayText() const
{
  return CodeLocationText(*this, true);
}

QString BreakpointRecord::GetLocationText() const
{
  return CodeLocationText(*this, false);
}

// Condition "x > 3", task "Idle", skip count 2 and reload skip give "When x > 3 in task Idle and 2
// skipped (reload)". Trigger on change shows only with a condition, reload skip only with a count.
QString BreakpointRecord::GetDescription(QList<DescriptionSpan>* spans) const
{
  if (spans)
    spans->clear();
  const bool keyword = true;
  const bool value = false;
  Sentence s(spans);
  if (!condition.isEmpty()) {
    s.Add(QStringLiteral("When"), keyword);
    s.Add(QStringLiteral(" ") + condition, value);
    if (triggerOnChange)
      s.Add(QStringLiteral(" changes"), value);
  }
  if (!taskName.isEmpty()) {
    s.Add(s.IsEmpty() ? QStringLiteral("Task ") : QStringLiteral(" in task "), keyword);
    s.Add(taskName, value);
  }
  if (skipCount > 0) {
    if (!s.IsEmpty()) {
      s.Add(QStringLiteral(" and "), keyword);
      s.Add(QString::number(skipCount) + QStringLiteral(" skipped"), value);
    } else {
      s.Add(QStringLiteral("Skip ") + QString::number(skipCount), value);
    }
    if (reloadSkip)
      s.Add(QStringLiteral(" (reload)"), value);
  }
  if (!scriptCallback.isEmpty()) {
    s.Separator();
    s.Add(QStringLiteral("call "), keyword);
    s.Add(scriptCallback, value);
  }
  if (!consoleMessage.isEmpty() || !popupMessage.isEmpty()) {
    s.Separator();
    s.Add(QStringLiteral("show "), keyword);
    s.Add(QStringLiteral("message"), value);
  }
  // Read once, so both branches judge the same connection state: the actual type counts while
  // connected, the permitted type otherwise.
  const bool connected = CDevice::Instance()->Connected.load();
  if (connected && actualType != BP_TYPE_HARD) {
    s.Separator();
    s.Add(QStringLiteral("Type="), keyword);
    s.Add(TypeDisplayText(actualType), value);
  } else if (!connected && permittedType != BP_TYPE_ANY) {
    s.Separator();
    s.Add(QStringLiteral("Type="), keyword);
    s.Add(TypeDisplayText(permittedType), value);
  }
  if (!sourceText.isEmpty()) {
    s.Separator();
    s.Add(sourceText, keyword);
  }
  return s.Text();
}

// ---- Data breakpoints ----

QString DataBreakpointRecord::GetLocationDisplayText() const
{
  return GetWatchpointLocationText(GetSymbolText(), Addr, AddrMask, true);
}

QString DataBreakpointRecord::GetLocationText() const
{
  return GetWatchpointLocationText(GetSymbolText(), Addr, AddrMask, false);
}

QString DataBreakpointRecord::GetConditionText() const
{
  QString text = QString::fromLatin1(GetEnumText(AccessTypeToString(static_cast<int>(AccessType)))) +
                 QStringLiteral(", ") +
                 QString::fromLatin1(GetEnumText(AccessWidthToString(static_cast<int>(AccessSize))));
  // Set bits of AddrMask are ignored, so its complement is compared. The clause appears only when
  // FormatHexWithMask returns no text.
  if (AddrMask != 0 && FormatHexWithMask(Addr, ~static_cast<U64>(AddrMask), true, false).isEmpty()) {
    const U32 keep = ~AddrMask;
    text += QStringLiteral(", Addr & ") + CompareMaskText(keep, Addr) + QStringLiteral(" = ") +
            FormatHex(Addr & keep, 0, true, false);
  }
  // All ones ignore every value bit, so there is no value condition to show.
  if (ValueMask != ~0ull) {
    const U64 keep = ~ValueMask;
    const QString masked = FormatHexWithMask(MatchValue, keep, true, true);
    text += QStringLiteral(", ");
    if (!masked.isEmpty())
      text += QStringLiteral("Value = ") + masked;
    else
      text += QStringLiteral("Value & ") + CompareMaskText(static_cast<U32>(keep), MatchValue) +
              QStringLiteral(" = ") + FormatHex(MatchValue & keep, 0, true, false);
  }
  return text;
}

// ---- Tracepoints ----

QString TracepointRecord::GetLocationDisplayText() const
{
  return TracepointLocationText(*this, true);
}

QString TracepointRecord::GetLocationText() const
{
  return TracepointLocationText(*this, false);
}
