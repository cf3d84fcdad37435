/*
 * Forwards row painting, tool tips, markers and file opening to functions the code views install
 * at run time, with a fallback for when none is there. An empty std::function means not installed,
 * so each call tests its hook first. Uninstall clears the three view hooks together but leaves the
 * source opener in place.
 */
#include "ui/trace/CodeViewHooks.h"

#include "core/NumberText.h"
#include "device/FunctionAnalysis.h"

#include <QFontMetrics>
#include <QPainter>

namespace CodeViewHooks {
namespace {

struct Hooks {
  PaintTextRowFn paint;
  ShowTooltipFn tooltip;
  MarkerIconFn icon;
};

Hooks& Installed()
{
  // Built on the first call, so it exists whichever file uses the hooks first.
  static Hooks hooks;
  return hooks;
}

OpenSourceFileFn& SourceOpener()
{
  static OpenSourceFileFn open;
  return open;
}

constexpr int kAddrColumnCells = 11;

}  // namespace

void Install(PaintTextRowFn paint, ShowTooltipFn tooltip, MarkerIconFn icon)
{
  Installed() = Hooks{std::move(paint), std::move(tooltip), std::move(icon)};
}

void Uninstall()
{
  Installed() = Hooks{};
}

int PaintTextRow(QPainter* painter, QRect& rect, U32 addr, bool singleColor, bool showEncodings, bool alignComment,
                 int alpha)
{
  if (Installed().paint)
    return Installed().paint(painter, rect, addr, singleColor, showEncodings, alignComment, alpha);
  const QString text = GetInstText(addr);
  painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, FormatHex(addr, 8, false, true));
  // With digits 8 pixels wide, the 11 cells move the edge by 88. The caller's rect keeps the new
  // edge.
  rect.setLeft(rect.left() + kAddrColumnCells * QFontMetrics(painter->font()).horizontalAdvance(QLatin1Char('0')));
  painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
  return kAddrColumnCells + text.size();
}

bool ShowTooltip(QPoint pos, int xOffset, int charWidth, bool showEncodings, bool commentTips, const QString& text)
{
  return Installed().tooltip && Installed().tooltip(pos, xOffset, charWidth, showEncodings, commentTips, text);
}

QPixmap MarkerIcon(U32 marker)
{
  return Installed().icon ? Installed().icon(marker) : QPixmap();
}

void InstallSourceOpener(OpenSourceFileFn open)
{
  SourceOpener() = std::move(open);
}

bool OpenSourceFile(const QString& path)
{
  if (!SourceOpener())
    return false;
  SourceOpener()(path);
  return true;
}

}  // namespace CodeViewHooks
