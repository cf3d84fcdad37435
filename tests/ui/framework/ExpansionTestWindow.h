// A model-view window over a ViewTestModel for the expansion, menu and view
// state tests: it records the item clicks and the two context-menu requests
// it receives, and lives in a dock of a shown main window beside a second
// dock tabbed with it, so that a test can put it behind that one (open but
// not visible) or close it.
#pragma once

#include "ViewTestModel.h"

#include "ui/framework/DockWindow.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QStringList>

class ExpansionTestWindow : public CModelViewWindow {
public:
  ExpansionTestWindow(QWidget* parent, bool filterBar) : CModelViewWindow(parent, QStringLiteral("Expansion"))
  {
    view = new CTreeView(this, true);
    setCentralWidget(view);
    SetView(view, filterBar);
  }
  bool IsFlat() const override { return flat; }
  // The view's own expansion instead of role 53, for models whose items
  // share one id.
  bool IsExpanded(const QModelIndex& index) const override
  {
    return expandedFromView ? view->isExpanded(index) : CModelViewWindow::IsExpanded(index);
  }
  void OnItemClicked(const QModelIndex& modelIndex) override
  {
    clicked << modelIndex;
    CModelViewWindow::OnItemClicked(modelIndex);
  }
  void OnHeaderContextMenuRequested(QPoint pos) override { headerMenus << pos; }
  void OnContextMenuRequested(QPoint pos) override { contentMenus << pos; }

  // The texts of the expand and collapse entries a content menu gets.
  QStringList ExpandCollapseEntries()
  {
    QMenu menu;
    AddExpandCollapseActions(&menu);
    QStringList texts;
    for (const QAction* action : menu.actions())
      texts << action->text();
    return texts;
  }

  CTreeView* view;
  bool flat = false;
  bool expandedFromView = false;
  QList<QModelIndex> clicked;
  QList<QPoint> headerMenus;
  QList<QPoint> contentMenus;
};

// The window in dock "Expansion", tabbed with dock "other", in a shown main
// window of 500 x 400; the model is set by the test once it is filled.
struct ExpansionTestHost {
  explicit ExpansionTestHost(bool filterBar = false)
  {
    main.resize(500, 400);
    main.setCentralWidget(new QWidget);
    front = new CDockWindow(&main);
    front->setObjectName(QStringLiteral("Expansion"));
    window = new ExpansionTestWindow(front, filterBar);
    front->setWidget(window);
    other = new CDockWindow(&main);
    other->setObjectName(QStringLiteral("other"));
    other->setWidget(new QWidget);
    main.addDockWidget(Qt::LeftDockWidgetArea, front);
    main.addDockWidget(Qt::LeftDockWidgetArea, other);
    main.tabifyDockWidget(other, front);
    main.show();
    front->raise();
    model = new ViewTestModel(3, window);
  }
  // Hands the filled model to the window and lets the view lay it out.
  void Install()
  {
    window->SetModel(model);
    window->view->setColumnWidth(0, 150);
    QApplication::processEvents();
  }
  QModelIndex View(const ViewTestModel::Node* node, int col = 0) const
  {
    return window->MapFromSource(model->IndexOf(node, col));
  }
  void PutBehind()
  {
    other->raise();
    QApplication::processEvents();
  }
  void BringToFront()
  {
    front->raise();
    QApplication::processEvents();
  }

  QMainWindow main;
  CDockWindow* front;
  CDockWindow* other;
  ExpansionTestWindow* window;
  ViewTestModel* model;
};
