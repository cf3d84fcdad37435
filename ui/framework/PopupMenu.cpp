/*
 * Builds context menus whose Copy and Paste entries get icons by their text, and keeps one check
 * box icon for all menus. Exec loads that icon before opening the menu; until InitIcons has run,
 * the getters give a null icon and key 0.
 */
#include "ui/framework/PopupMenu.h"

#include "core/ui/Icons.h"

#include <QAction>
#include <QApplication>
#include <QIcon>

namespace {

struct CheckBoxIcon {
  QIcon icon;
  qint64 key = 0;
};

CheckBoxIcon& SharedCheckBoxIcon()
{
  static CheckBoxIcon shared;
  return shared;
}

}  // namespace

CPopupMenu::CPopupMenu(QWidget* parent) : QMenu(parent) {}

// The widget under the point becomes the parent, or none if no widget of the application is there.
CPopupMenu::CPopupMenu(const QPoint& globalPos) : QMenu(QApplication::widgetAt(globalPos)) {}

QAction* CPopupMenu::FindAction(const QString& text) const
{
  for (QAction* action : actions()) {
    // "&Copy" and "Copy address" both match "Copy"; case counts, and the first in menu order wins.
    if (action->text().remove('&').startsWith(text))
      return action;
  }
  return nullptr;
}

void CPopupMenu::SetStandardIcons()
{
  if (QAction* copy = FindAction("Copy"))
    copy->setIcon(GetIcon("document-copy.png"));
  if (QAction* paste = FindAction("Paste"))
    paste->setIcon(GetIcon("clipboard-paste-document-text.png"));
}

void CPopupMenu::AddActions(const QList<QAction*>& actions)
{
  addActions(actions);
  // Runs after adding, since it searches the menu's own actions.
  SetStandardIcons();
}

QAction* CPopupMenu::Exec(const QPoint& globalPos)
{
  InitIcons();
  return exec(globalPos);
}

void CPopupMenu::InitIcons()
{
  CheckBoxIcon& shared = SharedCheckBoxIcon();
  if (!shared.icon.isNull())
    return;
  shared.icon = GetIcon("checkbox-hollow.png");
  shared.key = shared.icon.cacheKey();
}

const QIcon& CPopupMenu::GetCheckBoxIcon()
{
  return SharedCheckBoxIcon().icon;
}

qint64 CPopupMenu::GetCheckBoxIconKey()
{
  return SharedCheckBoxIcon().key;
}
