/*
 * Helpers for placing, styling and clearing widgets, running file dialogs, naming shortcuts and
 * passing on wheel events. Most work directly on the widget they are given and do nothing when it
 * is null. Font and background helpers act on child widgets too, and those that set a style sheet
 * replace the widget's previous one. Small wheel movements are the one thing remembered between
 * calls.
 */
#include "core/ui/WidgetUtils.h"

#include "core/PrefValues.h"
#include "core/Types.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeySequence>
#include <QLayout>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// Small wheel deltas not yet forwarded, shared by all targets.
int g_wheelAccumulator = 0;
// One notch of an ordinary wheel: 15 degrees, counted by Qt in eighths of a degree.
const int kWheelStep = 120;

// The reference must be in the coordinates that the widget's own geometry uses. The size stays: a
// reference spanning 0 to 799 and a widget 200 wide give 399 - 100 = 299 as the left edge.
void CenterOn(QWidget* w, const QRect& reference)
{
  const int cx = (reference.left() + reference.right()) / 2;
  const int cy = (reference.top() + reference.bottom()) / 2;
  w->setGeometry(QRect(cx - w->width() / 2, cy - w->height() / 2, w->width(), w->height()));
}

void RestoreActiveWindow(QWidget* activeWindow, QWidget* parent)
{
  if (activeWindow != parent)
    QApplication::setActiveWindow(activeWindow);
}

}  // namespace

QWidget* FindMainWindow()
{
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == "MainWindow")
      return w;
  }
  return nullptr;
}

void CenterOnParent(QWidget* w)
{
  if (w && w->parentWidget())
    CenterOn(w, w->parentWidget()->geometry());
}

void CenterOnWidget(QWidget* w, QWidget* reference)
{
  if (w && reference)
    CenterOn(w, reference->geometry());
}

void ApplyDialogStyle(QWidget* dialog)
{
  if (!dialog)
    return;
  // This replaces all window flags, and Qt hides a visible widget when they change, so style a
  // dialog before showing it. CustomizeWindowHint turns off the default title bar hints, leaving
  // the title and close button listed here.
  dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                         Qt::WindowCloseButtonHint);
  // Reaches the children that exist now, so the dialog's contents must be built first.
  SetFontRecursive(dialog, GetFont(FONT_APP));
  dialog->setStyleSheet("gridline-color:" + GetPrefColor(COLOR_TABLE_GRID_LINES).darker(120).name());
}

QPoint GetDialogShowPos(const QWidget* dialog)
{
  // The cursor position serves as the centre when no window of the application is active.
  QPoint centre = QCursor::pos();
  if (const QWidget* active = QApplication::activeWindow()) {
    const QRect r = active->rect();
    centre = active->mapToGlobal(QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2));
  }
  if (!dialog)
    return centre;
  const int titleBar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
  // The title bar height is taken off as well: centre (500, 400), a 200 by 100 dialog and a
  // 30-pixel title bar give (400, 320).
  return QPoint(centre.x() - dialog->width() / 2, centre.y() - dialog->height() / 2 - titleBar);
}

QFrame* CreateFrame(const QString& name, QWidget* parent, QFrame::Shape shape, QFrame::Shadow shadow)
{
  auto* frame = new QFrame(parent);
  frame->setObjectName(name);
  frame->setFrameShape(shape);
  frame->setFrameShadow(shadow);
  return frame;
}

void SetFontRecursive(QWidget* w, const QFont& font)
{
  if (!w)
    return;
  w->setFont(font);
  // Children are set one by one because a child with its own font would not inherit the new one.
  // The search covers all levels below the widget.
  for (QWidget* child : w->findChildren<QWidget*>())
    child->setFont(font);
}

void SetBackgroundColor(QWidget* w, const QColor& colour)
{
  if (w)
    w->setStyleSheet("QWidget {background:" + colour.name() + "}");
}

void SetBackgroundColor(QWidget* w, QPalette::ColorRole role)
{
  // The role is resolved to a fixed colour now; a later palette change does not alter it.
  if (w)
    SetBackgroundColor(w, w->palette().color(role));
}

void ClearLayout(QLayout* layout)
{
  if (!layout)
    return;
  // takeAt hands over ownership of the item, so it is deleted here. A widget item does not own its
  // widget, which is deleted separately, whereas a nested layout is itself the item: it is emptied
  // first and then goes with the final delete. The outer layout remains, empty.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QLayout* inner = item->layout()) {
      ClearLayout(inner);
    } else if (QWidget* widget = item->widget()) {
      delete widget;
    }
    delete item;
  }
}

void SetupToolBar(QToolBar* toolBar)
{
  if (!toolBar)
    return;
  toolBar->setFixedHeight(26);
  for (QAction* action : toolBar->actions()) {
    if (!action->menu())
      continue;
    // The cast skips actions that are shown by some other kind of widget.
    if (auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(action)))
      button->setPopupMode(QToolButton::InstantPopup);
  }
}

void EqualizeButtonWidths(QDialogButtonBox* buttonBox, int minimum)
{
  if (!buttonBox)
    return;
  const QList<QAbstractButton*> buttons = buttonBox->buttons();
  int width = minimum;
  for (const QAbstractButton* b : buttons)
    width = qMax(width, b->sizeHint().width());
  // A second pass is needed because the widest hint must be known first: minimum 80 with hints 60
  // and 95 gives both buttons 95.
  for (QAbstractButton* b : buttons)
    b->setMinimumWidth(width);
}

QStringList GetComboBoxItems(const QComboBox* comboBox)
{
  QStringList items;
  if (!comboBox)
    return items;
  for (int i = 0; i < comboBox->count(); ++i)
    items.append(comboBox->itemText(i));
  return items;
}

QString GetOpenFileName(QWidget* activeWindow, QWidget* parent, const QString& caption,
                        const QString& dir, const QString& filter)
{
  const QString path = QFileDialog::getOpenFileName(parent, caption, dir, filter);
  // Runs after a cancelled dialog too, when the path is empty.
  RestoreActiveWindow(activeWindow, parent);
  return path;
}

QString GetSaveFileName(QWidget* activeWindow, QWidget* parent, const QString& caption,
                        const QString& dir, const QString& filter)
{
  const QString path = QFileDialog::getSaveFileName(parent, caption, dir, filter);
  RestoreActiveWindow(activeWindow, parent);
  return path;
}

QString KeyToShortcutText(int key, const Qt::KeyboardModifiers* modifiers)
{
  QString text = QKeySequence(key).toString(QKeySequence::PortableText);
  if (!modifiers)
    return text;
  // Each modifier goes in front of the last, so the reverse order here yields "Ctrl+Shift+Alt+X".
  if (*modifiers & Qt::AltModifier)
    text.prepend("Alt+");
  if (*modifiers & Qt::ShiftModifier)
    text.prepend("Shift+");
  if (*modifiers & Qt::ControlModifier)
    text.prepend("Ctrl+");
  return text;
}

void ForwardWheelEvent(QWheelEvent* event, QObject* target)
{
  if (!event || !target)
    return;
  const QPoint angle = event->angleDelta();
  const bool horizontal = qAbs(angle.x()) > qAbs(angle.y());
  const int delta = horizontal ? angle.x() : angle.y();
  if (delta >= kWheelStep) {
    QCoreApplication::sendEvent(target, event);
    return;
  }
  // Fine movements add up until they reach a step: three deltas of 40 send one event on the third.
  // Any excess over the step is dropped.
  g_wheelAccumulator += delta;
  if (g_wheelAccumulator > -kWheelStep && g_wheelAccumulator < kWheelStep)
    return;
  const int step = g_wheelAccumulator > 0 ? 1 : -1;
  // Reset before sending, since the target handles the event immediately and may come back here.
  g_wheelAccumulator = 0;
  // The new event carries an angle of 1 or -1, so a target should go by its sign rather than
  // expect multiples of 120.
  QWheelEvent single(event->position(), event->globalPosition(), QPoint(),
                     horizontal ? QPoint(step, 0) : QPoint(0, step), event->buttons(),
                     event->modifiers(), event->phase(), event->inverted());
  QCoreApplication::sendEvent(target, &single);
}

bool IsSessionSaveDisabled(int flag)
{
  const U32 flags = U32(GetPrefValue(PREF_SESSION_SAVE_FLAGS));
  // All bits set disables everything, even for flag 0. Otherwise one common bit is enough: flags 6
  // match flag 2 but not flag 1.
  return flags == 0xFFFFFFFF || (flags & U32(flag)) != 0;
}
