// Small behaviours every window and dialog shares: the main window as
// parent, centring, the common dialog style, backgrounds by style sheet,
// tool bar set-up, file dialogs that give the focus back, shortcut texts,
// wheel forwarding and the session-save preference. GUI thread only.
#pragma once

#include <QColor>
#include <QFrame>
#include <QPalette>
#include <QPoint>
#include <QString>
#include <QStringList>

class QComboBox;
class QDialogButtonBox;
class QFont;
class QLayout;
class QObject;
class QToolBar;
class QWheelEvent;
class QWidget;

// The top-level widget named "MainWindow"; null when there is none.
QWidget* FindMainWindow();
void CenterOnParent(QWidget* w);
void CenterOnWidget(QWidget* w, QWidget* reference);
void ApplyDialogStyle(QWidget* dialog);
// Where a dialog of its current size opens: centred on the active window
// (on the mouse cursor when there is none), raised by a title bar's height.
QPoint GetDialogShowPos(const QWidget* dialog);
// A frame of a form, named as the form names it.
QFrame* CreateFrame(const QString& name, QWidget* parent, QFrame::Shape shape = QFrame::NoFrame,
                    QFrame::Shadow shadow = QFrame::Plain);
void SetFontRecursive(QWidget* w, const QFont& font);
void SetBackgroundColor(QWidget* w, const QColor& colour);
void SetBackgroundColor(QWidget* w, QPalette::ColorRole role);
// Deletes every item, the widgets they hold and nested layouts' items.
void ClearLayout(QLayout* layout);
void SetupToolBar(QToolBar* toolBar);
// Every button at least as wide as the widest one's size hint, and as minimum.
void EqualizeButtonWidths(QDialogButtonBox* buttonBox, int minimum);
// The texts of all items in order; empty for no combo box.
QStringList GetComboBoxItems(const QComboBox* comboBox);

// The standard dialogs; afterwards the window that asked is activated again.
// Empty when cancelled.
QString GetOpenFileName(QWidget* activeWindow, QWidget* parent, const QString& caption,
                        const QString& dir, const QString& filter);
QString GetSaveFileName(QWidget* activeWindow, QWidget* parent, const QString& caption,
                        const QString& dir, const QString& filter);

// "Ctrl+Shift+Alt+" in front of the key's name, as far as held.
QString KeyToShortcutText(int key, const Qt::KeyboardModifiers* modifiers);
// Whole wheel steps pass unchanged; small deltas add up to single steps of
// +1 or -1 (the targets only use the sign).
void ForwardWheelEvent(QWheelEvent* event, QObject* target);
// flag: a DISABLE_SAVE_* constant.
bool IsSessionSaveDisabled(int flag);
