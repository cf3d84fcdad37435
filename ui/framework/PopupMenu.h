// The menu of every context menu: finds its actions by their text and gives
// the standard ones (Copy, Paste) their icons. GUI thread only.
#pragma once

#include <QList>
#include <QMenu>

class QAction;
class QIcon;
class QPoint;

class CPopupMenu : public QMenu {
  Q_OBJECT

public:
  explicit CPopupMenu(QWidget* parent);
  // The parent is the widget under that screen position (none when there is none).
  explicit CPopupMenu(const QPoint& globalPos);

  // The first action whose text, without its "&", begins with text (with
  // case); null when none does.
  QAction* FindAction(const QString& text) const;
  // The copy icon for "Copy", the paste icon for "Paste".
  void SetStandardIcons();
  // Appends the actions in order, then SetStandardIcons.
  void AddActions(const QList<QAction*>& actions);
  // Modal at globalPos, after InitIcons; the action chosen, or null.
  QAction* Exec(const QPoint& globalPos);

  // Loads the shared check-box icon once; every window calls it before it
  // shows a context menu.
  static void InitIcons();
  // Null until InitIcons.
  static const QIcon& GetCheckBoxIcon();
  static qint64 GetCheckBoxIconKey();
};
