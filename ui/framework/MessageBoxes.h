// The program's questions and notices, all shown in its own message box. A
// box whose "Do not show again" was ticked (or whose "Yes and do not show
// again" button was pressed) answers by itself afterwards. Results: 1 for
// Ok or Yes, 0 for No or the close button, 2 for anything else (Cancel, Esc).
// GUI thread only.
#pragma once

#include <QDialogButtonBox>
#include <QString>
#include <QStringList>

class CMessageBox;
class QAction;

// Texts are shown as rich text when Qt takes them for it (Qt::AutoText),
// which suits texts the user wrote; a text built from names must be shown
// as Qt::PlainText, so that a name cannot bring markup or links in.
CMessageBox* CreateMessageBox(const QString& title, const QString& text, int dontShowAgainMode,
                              const QString& iconFile, QDialogButtonBox::StandardButtons buttons,
                              Qt::TextFormat format = Qt::AutoText);
// *doNotShowAgain: whether the box is now suppressed for good.
int ShowMessageBox(const QString& title, const QString& text, int dontShowAgainMode, const QString& iconFile,
                   QDialogButtonBox::StandardButtons buttons, bool* doNotShowAgain,
                   Qt::TextFormat format = Qt::AutoText);
// With RestoreDefaults among the buttons it becomes "Yes and do not show again".
int AskYesNoDoNotShowAgain(const QString& title, const QString& text, const QString& iconFile,
                           QDialogButtonBox::StandardButtons buttons);

int ConfirmClear(const QString& actionText, const QString& windowPostfix);
// The postfix comes from the window that holds the action.
int ConfirmClearAction(QAction* action);

int ConfirmResetCodeProfile();
int ShowInstCacheWarning();
int ShowSettingLockedBox(const QString& setting);
int ConfirmReloadProgramFile();
int ConfirmStopDebugging();
int ShowSourceChangedBox();
int ConfirmDownloadProgram();
// A file that cannot become the program: its path and the reason, with Ok.
int ShowProgramFileRefused(const QString& path, const QString& reason);
// A memory-map file that does not read whole, one reason a line.
int ShowMemoryMapRefused(const QString& path, const QStringList& reasons);
int ConfirmStartWithModifiedSources();
int ConfirmEditDocument();
int ConfirmAbortSession();
int ConfirmSaveProject();
int ConfirmSaveDocument(const QString& fileName);
int ConfirmSaveDocuments(const QStringList& files);
int ShowProjectSaveWarning(const QString& reason);
// A project script names a file outside the directories it may use; 1 allows it.
int ConfirmScriptPath(const QString& path, const QString& command);
// "Break at Symbol": the symbol to break at on reset is unknown.
int ShowUnknownBreakSymbolBox(const QString& symbol);
