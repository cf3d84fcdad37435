// What the trace windows borrow from the code views, which link this
// library and so cannot be called from it: the disassembly window installs
// its row painter, its operand tool tips and its side bar's markers here
// while it exists, the source window its file opener. Without them rows are painted as plain address and text.
// GUI thread only.
#pragma once

#include "core/Types.h"

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

class QPainter;

namespace CodeViewHooks {

// Paints one instruction row into rect, moving its left edge past the
// address and encoding columns: the row's length in characters.
using PaintTextRowFn = std::function<int(QPainter* painter, QRect& rect, U32 addr, bool singleColor, bool showEncodings,
                                         bool alignComment, int alpha)>;
// An operand tool tip for the word under pos (x counted from xOffset).
using ShowTooltipFn =
  std::function<bool(QPoint pos, int xOffset, int charWidth, bool showEncodings, bool commentTips, const QString& text)>;
// A side-bar marker (SIDE_BAR_MARKERS) as the side bar paints it.
using MarkerIconFn = std::function<QPixmap(U32 marker)>;

void Install(PaintTextRowFn paint, ShowTooltipFn tooltip, MarkerIconFn icon);
void Uninstall();

int PaintTextRow(QPainter* painter, QRect& rect, U32 addr, bool singleColor, bool showEncodings, bool alignComment,
                 int alpha);
bool ShowTooltip(QPoint pos, int xOffset, int charWidth, bool showEncodings, bool commentTips, const QString& text);
QPixmap MarkerIcon(U32 marker);

// Opens a file in the source window (shown, cursor at its start); false
// while no source window is there.
using OpenSourceFileFn = std::function<void(const QString& path)>;
void InstallSourceOpener(OpenSourceFileFn open);
bool OpenSourceFile(const QString& path);

}  // namespace CodeViewHooks
