/*
 * Builds the widget skeleton of a scrollable canvas window and hooks up its event filter. Build
 * creates the widgets, lays them out in a grid and returns plain pointers; Qt's parent chain from
 * the window owns the widgets, so copies of the form own nothing and must not outlive it.
 */
#include "ui/framework/CanvasForm.h"

#include <QFrame>
#include <QGridLayout>
#include <QMainWindow>
#include <QScrollBar>

CCanvasForm CCanvasForm::Build(QMainWindow* window, int barRow)
{
  CCanvasForm form;
  form.central = new QWidget(window);
  form.central->setObjectName(QStringLiteral("centralwidget"));
  auto* grid = new QGridLayout(form.central);
  grid->setObjectName(QStringLiteral("gridLayout"));
  grid->setSpacing(0);
  grid->setContentsMargins(0, 0, 0, 0);

  form.canvas = new QWidget(form.central);
  form.canvas->setObjectName(QStringLiteral("canvasWidget"));
  form.canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  form.canvas->setFocusPolicy(Qt::WheelFocus);
  // Mouse moves arrive without a pressed button too.
  form.canvas->setMouseTracking(true);
  // The paint fills every pixel.
  form.canvas->setAttribute(Qt::WA_OpaquePaintEvent);
  form.vertical = new QScrollBar(Qt::Vertical, form.central);
  form.vertical->setObjectName(QStringLiteral("verticalScrollBar"));
  form.horizontal = new QScrollBar(Qt::Horizontal, form.central);
  form.horizontal->setObjectName(QStringLiteral("horizontalScrollBar"));
  auto* spacer = new QFrame(form.central);
  spacer->setObjectName(QStringLiteral("spacerFrame"));
  spacer->setFrameShape(QFrame::NoFrame);
  spacer->setAutoFillBackground(true);
  form.spacer = spacer;

  grid->addWidget(form.canvas, 0, 0);
  grid->addWidget(form.vertical, 0, 1);
  // With barRow 2, row 1 stays free for the window's own widget.
  grid->addWidget(form.horizontal, barRow, 0);
  grid->addWidget(form.spacer, barRow, 1);
  form.vertical->hide();
  form.horizontal->hide();
  window->setCentralWidget(form.central);
  window->setFocusProxy(form.canvas);
  return form;
}

void CCanvasForm::FilterEvents(QObject* filter, std::initializer_list<QObject*> others) const
{
  // Qt calls the filter installed last first, so this one precedes filters already on the canvas.
  canvas->installEventFilter(filter);
  for (QObject* other : others)
    other->installEventFilter(filter);
}
