// The main window's Edit commands: the clipboard, colours, fonts and display
// formats set by command, preferences and system variables set by name, and
// the check of the memory zone a running target is accessed through.
#include "ui/mainwindow/MainWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/SysVars.h"
#include "core/EnumTable.h"
#include "core/ErrorTable.h"
#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/TextUtils.h"
#include "core/ValueText.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "device/Device.h"
#include "ui/data/RegisterWindow.h"
#include "ui/framework/ModelViewWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>

namespace {

// Apart from the copy, the handlers check both target and value before they store anything, and a
// refused one is reported as the command's status text. Accepted colours, fonts and variables go
// into tables shared by the program first and are then passed on, to the open windows directly or
// to other parts through signals. Display formats are handed straight to the window or item that
// answers to the name. The memory zone check uses the same variables: it compares the chosen zone
// with the device's list and empties the variable when there is no match.
constexpr int kFontCount = 11;
constexpr int kColorCount = 39;
constexpr int kItemDisplayFormatRole = 47;
constexpr int kUnknownMemZoneMessage = 67;

bool IsDisplayFormat(int format)
{
  switch (format) {
  case DISPLAY_FORMAT_AUTO:
  case DISPLAY_FORMAT_BINARY:
  case DISPLAY_FORMAT_CHAR:
  case DISPLAY_FORMAT_DEC:
  case DISPLAY_FORMAT_HEX:
    return true;
  default:
    return false;
  }
}

// An identifier below count in C notation, else -1.
int IdFromNumber(const QString& text, int count)
{
  // Base 0 lets the prefix choose the notation: "0x26" gives 38, the last colour id, and "010"
  // gives 8. A name leaves ok false while toInt returns 0, so without the test of ok each name
  // would pass as id 0.
  bool ok = false;
  const int id = text.toInt(&ok, 0);
  return ok && id >= 0 && id < count ? id : -1;
}

}  // namespace

void CMainWindow::OnActionEditCopyTriggered()
{
  // The raw argument: a window's text keeps its double quotes.
  const QAction* action = GetCommandAction(kEditCopy);
  // A missing action or an empty argument list yields an empty string, which still replaces the
  // clipboard's text.
  const QString text = action ? action->data().toStringList().value(0) : QString();
  QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void CMainWindow::OnActionEditColorTriggered()
{
  if (!CheckCommandArgCount(kEditColor, -1))
    return;
  const QStringList args = GetCommandArgs(kEditColor);
  // A number out of range, such as "39", comes back as -1 like a name does and gets a second
  // chance in the name lookup.
  int id = IdFromNumber(args[0], kColorCount);
  if (id < 0)
    id = FindColorId(args[0]);
  if (id < 0) {
    SetCommandStatusText(kEditColor, "unknown color", args[0]);
    return;
  }
  // QColor reads names and the "#RRGGBB" form. Other text is tried as a plain number next, so
  // "0xFF8000" is accepted too.
  QColor colour(args[1]);
  if (!colour.isValid()) {
    bool ok = false;
    const uint argb = args[1].toUInt(&ok, 0);
    if (!ok) {
      SetCommandStatusText(kEditColor, "invalid parameter", args[1]);
      return;
    }
    // The top byte of the number is taken as alpha: 0x80FF0000 is red with an alpha of 0x80.
    colour = QColor::fromRgba(argb);
  }
  // rgb() returns the colour as opaque, so a typed 0xFF8000 is stored as 0xFFFF8000.
  SetColorPref(id, colour.rgb(), false);
  for (CWindow* window : m_windows) {
    window->SetColor(id, colour);
    window->Repaint();
  }
  // Whichever way the colour was written, the arguments end up as the table's own name and a
  // hexadecimal value.
  SetCommandArgs(kEditColor, QString::fromLatin1(GetDefaultColorPrefs()[id].name), FormatHex(colour.rgb(), 0, true, false));
}

void CMainWindow::OnActionEditFontTriggered()
{
  if (!CheckCommandArgCount(kEditFont, -1))
    return;
  const QStringList args = GetCommandArgs(kEditFont);
  int id = IdFromNumber(args[0], kFontCount);
  if (id < 0)
    id = FindFontId(args[0]);
  if (id < 0) {
    SetCommandStatusText(kEditFont, "unknown font", QuoteIfNeeded(args[0]));
    return;
  }
  bool ok = false;
  const QFont font = ParseFontDescription(args[1], &ok);
  if (!ok) {
    SetCommandStatusText(kEditFont, "invalid parameter", Quote(args[1]));
    return;
  }
  // The next call takes no arguments, so the new font must already be stored for it to reach the
  // windows.
  SetGlobalFont(id, font, false);
  ApplyGUIFontsToDebugWindows();
  SetCommandArgs(kEditFont, QString::fromLatin1(GetFontPrefs()[id].name), args[1]);
}

void CMainWindow::OnActionEditDisplayFormatTriggered()
{
  // The name is resolved in a fixed order and the first match ends the search: a window, a
  // register, an item of the focused window, then an item in the open windows. A window therefore
  // hides a symbol of the same name.
  if (!CheckCommandArgCount(kEditDisplayFormat, 0))
    return;
  const QStringList args = GetCommandArgs(kEditDisplayFormat);
  const QString name = args.value(0);
  const QString formatText = args.value(1);
  // Empty text becomes -1 without being parsed and is refused below together with values that are
  // no display format.
  const int format = formatText.isEmpty() ? -1 : ParseEnumValue(formatText);
  if (!IsDisplayFormat(format)) {
    SetCommandStatusText(kEditDisplayFormat, "invalid parameter", QuoteIfNeeded(formatText));
    return;
  }
  if (CWindow* window = FindWindow(name)) {
    window->SetDisplayFormat(format);
    return;
  }
  if (auto* registers = CRegisterWindow::GetInstance(0)) {
    const QModelIndex index = registers->GetModelIndex(name, Qt::CaseSensitive);
    if (index.isValid()) {
      registers->SetItemData(index, kItemDisplayFormatRole, static_cast<U32>(format), false, true);
      return;
    }
  }
  // If the focused window knows the item, the other windows keep their format for it.
  CWindow* focused = GetFocusWindow();
  if (focused && ApplyItemDisplayFormat(focused, name, format) == 0)
    return;
  bool applied = false;
  // The call stands left of the || so that it runs for each window. With the operands swapped, the
  // loop would stop asking after the first success.
  for (CWindow* window : m_windows)
    applied = ApplyItemDisplayFormat(window, name, format) == 0 || applied;
  if (!applied)
    SetCommandStatusText(kEditDisplayFormat, "unknown symbol", name);
}

void CMainWindow::OnActionEditPreferenceTriggered()
{
  const QStringList args = GetCommandArgs(kEditPreference);
  if (args.size() < 2) {
    SetCommandStatusText(kEditPreference, "wrong parameter count");
    return;
  }
  bool isIndex = false;
  int index = args[0].toInt(&isIndex, 0);
  // Text that is no valid index is looked up as a name, ignoring case. The loop ends at the first
  // match because index is then no longer negative.
  if (!isIndex || index < 0 || index >= SYSVAR_COUNT) {
    index = -1;
    for (int i = 0; i < SYSVAR_COUNT && index < 0; ++i) {
      if (QString::fromLatin1(GetSysVar(i)->name).compare(args[0], Qt::CaseInsensitive) == 0)
        index = i;
    }
  }
  if (index < 0) {
    SetCommandStatusText(kEditPreference, "unknown preference", QuoteIfNeeded(args[0]));
    return;
  }
  SYSVAR* entry = GetSysVar(index);
  bool ok = false;
  const I64 value = SysVarParseValue(entry, args[1], &ok);
  if (!ok) {
    SetCommandStatusText(kEditPreference, "invalid parameter", QuoteIfNeeded(args[1]));
    return;
  }
  bool read = false;
  // The third argument counts only if it can be read as a boolean; unreadable text means no
  // backup.
  const bool alsoBackup = args.size() > 2 && StringToBool(args[2], &read) && read;
  const bool flag = args.size() > 3 ? StringToBool(args[3], &read) : true;
  // Echo is on by default. It takes a readable fourth argument that says false to turn it off; an
  // unreadable one leaves it on.
  const bool echo = args.size() > 3 && read ? flag : true;
  // The value is stored before the signal goes out, so a directly connected slot that reads the
  // variable finds the new one.
  SysVarSetValue(entry, value, alsoBackup);
  emit UserPreferenceEdited(index, value);
  if (!echo)
    ResetCommandArgs(kEditPreference);
  else
    SetCommandArgs(kEditPreference, QString::fromLatin1(entry->name), SysVarFormatValue(entry, -1));
}

void CMainWindow::OnActionEditSysVarTriggered()
{
  const QStringList args = GetCommandArgs(kEditSysVar);
  if (args.size() < 2) {
    SetCommandStatusText(kEditSysVar, "wrong parameter count");
    return;
  }
  // Success is assumed here and the failures below overwrite it with -1. A wrong parameter count
  // has returned before this and sets no result.
  SetCommandResult(kEditSysVar, 0);
  SYSVAR* entry = FindSysVar(args[0]);
  if (!entry || !entry->kind || !entry->kind->Parse) {
    SetCommandStatusText(kEditSysVar, "unknown system variable", QuoteIfNeeded(args[0]));
    SetCommandResult(kEditSysVar, -1);
    return;
  }
  // Stays 0 for a string variable, so the signal below carries 0 and a receiver has to read the
  // text from the variable itself.
  I64 value = 0;
  // Must be read before the assignment below, which overwrites it.
  const I64 replaced = SysVarGetValue(entry);
  bool ok = false;
  if (SysVarIsString(entry)) {
    // A text the kind refuses (too long) is reported like an unreadable number.
    ok = SysVarSetValueFromText(entry, args[1], false) >= 0;
  } else {
    value = SysVarParseValue(entry, args[1], &ok);
    if (ok)
      SysVarSetValue(entry, value, false);
  }
  if (!ok) {
    SetCommandStatusText(kEditSysVar, "invalid parameter", QuoteIfNeeded(args[1]));
    SetCommandResult(kEditSysVar, -1);
    return;
  }
  // Reached only after a successful change, and set ahead of the signal so that a slot can still
  // learn the former value.
  m_sysVarReplaced = replaced;
  bool read = false;
  const bool flag = args.size() > 2 ? StringToBool(args[2], &read) : true;
  const bool echo = args.size() > 2 && read ? flag : true;
  emit SysVarEdited(SysVarGetIndex(entry), value);
  if (!echo)
    ResetCommandArgs(kEditSysVar);
  else
    SetCommandArgList(kEditSysVar, args.mid(0, 2));
}

// ---- The memory zone of a running target ----

QString CMainWindow::GetUnknownMemZoneText(bool plain)
{
  // The bytes are kept in a local because the formatting calls receive a bare pointer into them.
  const QByteArray zone = SysVarGetText(GetSysVar(VAR_MEM_ZONE_RUNNING)).toUtf8();
  char text[256] = "";
  if (plain)
    ERR_FormatPlain(kUnknownMemZoneMessage, text, sizeof text, zone.constData());
  else
    ERR_FormatWithHint(kUnknownMemZoneMessage, text, sizeof text, zone.constData());
  QString result = QString::fromUtf8(text);
  const CDevice* device = CDevice::Instance();
  // The cap keeps the loop within kMaxMemZones names, whatever count the device holds.
  const U32 count = std::min<U32>(device->MemZoneCount, kMaxMemZones);
  if (count > 0) {
    QStringList names;
    for (U32 i = 0; i < count; ++i)
      names << QString::fromUtf8(device->MemZoneNames[i]);
    // The leading full stop ends the message before the list, as in ". Available memory zones: A,
    // B." With no zones the message stays as formatted.
    result += QStringLiteral(". Available memory zones: ") + names.join(QStringLiteral(", ")) + QLatin1Char('.');
  }
  return result;
}

void CMainWindow::CheckMemZoneRunning(bool fromCommand)
{
  SYSVAR* entry = GetSysVar(VAR_MEM_ZONE_RUNNING);
  const QString zone = SysVarGetText(entry);
  // No zone and "Default" need no entry in the device's list. Any other name must match one
  // exactly, including case, so with a count of 0 it is refused.
  if (zone.isEmpty() || zone == QLatin1String("Default"))
    return;
  const CDevice* device = CDevice::Instance();
  const U32 count = std::min<U32>(device->MemZoneCount, kMaxMemZones);
  for (U32 i = 0; i < count; ++i) {
    if (zone == QString::fromUtf8(device->MemZoneNames[i]))
      return;
  }
  // The message has to be built before the variable is emptied below, since GetUnknownMemZoneText
  // reads the refused name from it.
  if (fromCommand)
    SetCommandStatusText(kEditSysVar, GetUnknownMemZoneText(true));
  else
    LogError(GetUnknownMemZoneText(false));
  // Through the variable's own lock: the device thread reads it during a run.
  SysVarSetValueFromText(entry, QStringLiteral(""), false);
}
