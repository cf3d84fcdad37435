/*
 * Builds and runs modal boxes and reduces the pressed button to a number. CreateMessageBox sets up
 * a CMessageBox, ShowMessageBox runs it and returns its result, and AskYesNoDoNotShowAgain does
 * the same with a button in place of the check box. The functions for single questions supply
 * title, text, icon, buttons and suppression mode. Suppressions are stored by message text, so
 * rewording a text brings a silenced question back.
 */
#include "ui/framework/MessageBoxes.h"

#include "core/AppInfo.h"
#include "core/ui/WidgetUtils.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/Window.h"

#include <QAction>
#include <QPushButton>
#include <QTextDocument>

#include <memory>

namespace {

const QDialogButtonBox::StandardButtons kOk = QDialogButtonBox::Ok;
const QDialogButtonBox::StandardButtons kYesNo = QDialogButtonBox::Yes | QDialogButtonBox::No;
const QDialogButtonBox::StandardButtons kYesNoCancel = kYesNo | QDialogButtonBox::Cancel;
const QDialogButtonBox::StandardButtons kYesNoAlways = kYesNo | QDialogButtonBox::RestoreDefaults;

// A fixed box whose text may hold names: plain text.
int ShowPlain(const QString& title, const QString& text, int mode, const QString& icon,
              QDialogButtonBox::StandardButtons buttons)
{
  // Naming the format skips the guess that CreateMessageBox makes for Qt::AutoText, so a file
  // called "<b>x</b>" is shown exactly as it is spelled.
  return ShowMessageBox(title, text, mode, icon, buttons, nullptr, Qt::PlainText);
}

QString AppTitleWithSubtitle()
{
  return GetAppTitle(false, true);
}

bool IsPermanent(U64 stored)
{
  // These are the values of kForever and kPermanent in MessageBox.cpp, so a change there has to be
  // made here too. An expiry time, as a suppression for some hours stores it, gives false.
  return stored == 0xFFFFFFFF || stored == 0xFFFFFFFE;
}

}  // namespace

CMessageBox* CreateMessageBox(const QString& title, const QString& text, int dontShowAgainMode,
                              const QString& iconFile, QDialogButtonBox::StandardButtons buttons,
                              Qt::TextFormat format)
{
  // The caller has to delete the box, as the two functions below do through a unique_ptr. Left
  // alone, it would live on as a child of the main window.
  auto* box = new CMessageBox(FindMainWindow(), Qt::WindowFlags());
  box->SetTitle(title);
  // AutoText is settled here because SetText compares with Qt::RichText: passed on as it is, a
  // rich text would take the branch that switches its links off.
  if (format == Qt::AutoText)
    format = Qt::mightBeRichText(text) ? Qt::RichText : Qt::PlainText;
  box->SetText(text, format);
  box->SetIcon(iconFile);
  box->SetButtons(buttons);
  box->SetDontShowAgainMode(dontShowAgainMode);
  return box;
}

int ShowMessageBox(const QString& title, const QString& text, int dontShowAgainMode, const QString& iconFile,
                   QDialogButtonBox::StandardButtons buttons, bool* doNotShowAgain, Qt::TextFormat format)
{
  std::unique_ptr<CMessageBox> box(CreateMessageBox(title, text, dontShowAgainMode, iconFile, buttons, format));
  box->Exec();
  const int result = box->GetResult();
  // Read after Exec, so it covers both a check box ticked just now and a suppression from an
  // earlier run.
  if (doNotShowAgain)
    *doNotShowAgain = IsPermanent(box->GetStoredMessageTimeout());
  return result;
}

int AskYesNoDoNotShowAgain(const QString& title, const QString& text, const QString& iconFile,
                           QDialogButtonBox::StandardButtons buttons)
{
  // DNSA_NONE keeps the check box hidden, since the relabelled RestoreDefaults button does its
  // work here.
  std::unique_ptr<CMessageBox> box(CreateMessageBox(title, text, DNSA_NONE, iconFile, buttons));
  if (QPushButton* always = box->GetButtonBox()->button(QDialogButtonBox::RestoreDefaults))
    always->setText("    Yes and do not show again    ");
  // SetButtons centres only one or two buttons, so a set of three is centred here afterwards.
  box->GetButtonBox()->setCenterButtons(true);
  const QDialogButtonBox::StandardButton answer = box->Exec();
  if (answer == QDialogButtonBox::RestoreDefaults) {
    // The box was made with DNSA_NONE, under which StoreMessageTimeout writes nothing, so the mode
    // has to change first. The next Exec for this text then finds the marker and answers Yes.
    box->SetDontShowAgainMode(DNSA_PERMANENT);
    box->StoreMessageTimeout();
  }
  // The button is checked instead of GetResult, which gives 2 for RestoreDefaults because of its
  // role. Cancel, or closing without a button, returns 2.
  if (answer == QDialogButtonBox::Yes || answer == QDialogButtonBox::RestoreDefaults)
    return 1;
  return answer == QDialogButtonBox::No ? 0 : 2;
}

int ConfirmClear(const QString& actionText, const QString& windowPostfix)
{
  QString text;
  if (windowPostfix.isEmpty()) {
    text = actionText + "?";
  } else {
    text = actionText + " " + windowPostfix;
    // "Clear &All" with the postfix "Breakpoints" becomes "Clear all Breakpoints? ". The finished
    // text, with its trailing space, is also what the suppression is stored under, so each
    // window's question is silenced separately.
    text.replace("All", "all").remove('&');
    text += "? ";
  }
  return ShowPlain(actionText, text, DNSA_PERMANENT, "broom.png", kYesNo);
}

int ConfirmClearAction(QAction* action)
{
  if (!action)
    return ConfirmClear("Clear", QString());
  QString postfix;
  // Climbs from the action's parent widget to the nearest CWindow and takes its postfix. If there
  // is none the postfix stays empty, and an action called "Clear" asks just "Clear?".
  for (QWidget* w = action->parentWidget(); w; w = w->parentWidget()) {
    if (auto* window = qobject_cast<CWindow*>(w)) {
      postfix = window->GetClearAllPostfix();
      break;
    }
  }
  return ConfirmClear(action->text(), postfix);
}

int ConfirmResetCodeProfile()
{
  return ShowPlain("Reset Code Profile", "Reset Execution Counters and Profiling Data?", DNSA_PERMANENT,
                   QString(), kYesNo);
}

int ShowInstCacheWarning()
{
  return ShowPlain("Instruction Cache not Initialized",
                   "The Kestrel firmware reports that its instruction cache is not initialized.\n"
                   "This is probably due to the fact that no program file was specified.\n\n"
                   "An uninitialized cache will lead to inaccuarate instruction trace data.\n\n"
                   "Please use command \"Debug.ReadIntoInstCache\" to initialize the cache manually.",
                   DNSA_PERMANENT, QString(), kOk);
}

int ShowSettingLockedBox(const QString& setting)
{
  return ShowPlain(setting, "This setting cannot be edited while debugging", DNSA_NONE, QString(), kOk);
}

int ConfirmReloadProgramFile()
{
  // Rich text is needed for the line break tag, and it suits this text because no file name or
  // other outside text is put into it.
  return ShowMessageBox("Reload Program File",
                        "The program file has been modified by another application.<br>"
                        "Do you want to reload it?",
                        DNSA_PERMANENT, QString(), kYesNo, nullptr, Qt::RichText);
}

int ConfirmStopDebugging()
{
  return ShowPlain("Stop Debugging", "Close this Session?", DNSA_NONE, "control-power-red.png", kYesNo);
}

int ShowSourceChangedBox()
{
  return ShowPlain(AppTitleWithSubtitle(),
                   "This source file has changed. It no longer matches the version of\n"
                   " the file used to build the application beeing debugged.",
                   DNSA_NONE, QString(), kOk);
}

int ConfirmDownloadProgram()
{
  return ShowPlain(AppTitleWithSubtitle(), "Program file opened. Download to target?", DNSA_NONE, QString(),
                   kYesNo);
}

int ShowProgramFileRefused(const QString& path, const QString& reason)
{
  // The call of arg with two strings fills both places in one pass, so a "%2" inside the path is
  // not replaced by the reason.
  return ShowPlain("Open Program File", QString("Cannot open \"%1\" as the program:\n%2").arg(path, reason),
                   DNSA_NONE, QString(), kOk);
}

int ShowMemoryMapRefused(const QString& path, const QStringList& reasons)
{
  return ShowPlain("Import Memory Map", QString("Cannot import \"%1\":\n%2").arg(path, reasons.join('\n')), DNSA_NONE,
                   QString(), kOk);
}

int ConfirmStartWithModifiedSources()
{
  return AskYesNoDoNotShowAgain(AppTitleWithSubtitle(),
                                "Source files have been modified and might not match the files used to "
                                "build the application.\nStart debugging?",
                                QString(), kYesNoAlways);
}

int ConfirmEditDocument()
{
  return AskYesNoDoNotShowAgain(AppTitleWithSubtitle(),
                                "You are about to edit this document. Note that edited documents might "
                                "not match\nthe debug information until the application is recompiled "
                                "and programmed.\nContinue editing?",
                                "document--pencil.png", kYesNoAlways);
}

int ConfirmAbortSession()
{
  return ShowPlain("Target Connection Lost", "Failed to read target status. Abort Debug Session?", DNSA_NONE,
                   "control-power-red.png", kYesNo);
}

int ConfirmSaveProject()
{
  // Yes, No and Cancel return 1, 0 and 2, so a caller that tests only for nonzero would take
  // Cancel for Yes. The two questions about documents below return the same values.
  return ShowPlain("Save Project Changes?", "The current project was modified. Save changes?", DNSA_NONE,
                   "document--pencil.png", kYesNoCancel);
}

int ConfirmSaveDocument(const QString& fileName)
{
  return ShowPlain("Save Document Changes?",
                   QString("<filename> is modified. Save changes?").replace("<filename>", fileName),
                   DNSA_NONE, "document--pencil.png", kYesNoCancel);
}

int ConfirmSaveDocuments(const QStringList& files)
{
  return ShowPlain("Save Document Changes?",
                   "The following documents are modified:\n\n" + files.join("\n") +
                     "\n\nSave all changes before closing?",
                   DNSA_NONE, QString(), kYesNoCancel);
}

int ShowProjectSaveWarning(const QString& reason)
{
  return ShowPlain("Project Warning",
                   QString("Project settings could not be saved: <reason>").replace("<reason>", reason),
                   DNSA_NONE, "document--exclamation.png", kOk);
}

int ConfirmScriptPath(const QString& path, const QString& command)
{
  // With DNSA_NONE the box stores nothing, so remembering an allowed file is left to the caller.
  return ShowPlain("Project Script",
                   command + " of the project script names a file outside the project directory:\n\n" + path +
                     "\n\nAllow this file? An allowed file is remembered.",
                   DNSA_NONE, QString(), kYesNo);
}

int ShowUnknownBreakSymbolBox(const QString& symbol)
{
  // The symbol is part of the text and so of the suppression key: silencing the notice for "main"
  // leaves it in place for other symbols.
  return ShowPlain("Break at Symbol",
                   QString("Symbol <name> is unknown. Program halts at first instruction.")
                     .replace("<name>", symbol),
                   DNSA_PERMANENT, QString(), kOk);
}
