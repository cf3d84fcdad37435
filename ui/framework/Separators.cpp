/*
 * Builds a separator action for a menu or tool bar and appends it or inserts it before another
 * action; nothing is created when the target is null.
 */
#include "ui/framework/Separators.h"

#include "ui/framework/MenuSeparator.h"

#include <QAction>
#include <QWidgetAction>

namespace {
QAction* CreateSeparatorAction(QWidget* owner, const QString& text)
{
  if (text.isEmpty()) {
    auto* action = new QAction(owner);
    action->setSeparator(true);
    return action;
  }
  auto* separator = new CMenuSeparator(owner);
  separator->SetText(text);
  return separator->CreateAction(owner);
}
}  // namespace

void AddSeparator(QWidget* menuOrToolBar, const QString& text)
{
  if (menuOrToolBar)
    menuOrToolBar->addAction(CreateSeparatorAction(menuOrToolBar, text));
}

void InsertSeparator(QWidget* menuOrToolBar, QAction* before, const QString& text)
{
  // With a null before, or one that is not in the widget, QWidget::insertAction appends the
  // separator.
  if (menuOrToolBar)
    menuOrToolBar->insertAction(before, CreateSeparatorAction(menuOrToolBar, text));
}
