/*
 * Paints a label on a filled, rounded bar of fixed height, which a QWidgetAction can carry into a
 * menu or tool bar. SetText stores the text and schedules the repaint in which paintEvent draws
 * it.
 */
#include "ui/framework/MenuSeparator.h"

#include "core/ui/Fonts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QWidgetAction>

CMenuSeparator::CMenuSeparator(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
  new QHBoxLayout(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(GetLineHeight(FONT_APP) + 4);
}

QWidgetAction* CMenuSeparator::CreateAction(QWidget* parent)
{
  auto* action = new QWidgetAction(parent);
  // The action takes ownership of this widget, so deleting the action deletes the separator as
  // well.
  action->setDefaultWidget(this);
  return action;
}

void CMenuSeparator::SetText(const QString& text)
{
  m_Text = text;
  update();
}

void CMenuSeparator::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect r = rect().adjusted(1, 1, -1, -1);
  p.setPen(palette().color(QPalette::Mid));
  p.setBrush(palette().color(QPalette::Mid));
  p.drawRoundedRect(r, 4, 4);
  QFont bold = p.font();
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(palette().color(QPalette::Light));
  p.drawText(r.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_Text);
}
