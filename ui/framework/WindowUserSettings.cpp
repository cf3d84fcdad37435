// A window's line of the project's user file: which items it writes, how it
// finds and reads its own line, and the values it keeps from that line for
// the main window to place its dock.
#include "commands/SettingsFile.h"
#include "core/EnumTable.h"
#include "core/StringHash.h"
#include "core/TextUtils.h"
#include "core/ValueText.h"
#include "core/ui/WidgetUtils.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/Window.h"

#include <algorithm>
#include <iterator>

namespace {

// Both lookups scan this table, so a setting needs a row here to be written or read back. The
// names are matched exactly, including case.
const struct {
  int id;
  const char* name;
} kUserSettingNames[] = {
    {WUS_OPEN_WINDOW, "OpenWindow"}, {WUS_DOCK_AREA, "DockArea"}, {WUS_X, "x"},
    {WUS_Y, "y"},                    {WUS_W, "w"},                {WUS_H, "h"},
    {WUS_FILTER_BAR_SHOWN, "FilterBarShown"},                     {WUS_DISPLAY_FORMAT, "DisplayFormat"},
};

// An area without a row here has no word and is left out of the written line. When reading, the
// first row whose word occurs in the text wins.
const struct {
  int area;
  const char* word;
} kDockAreaWords[] = {{Qt::BottomDockWidgetArea, "bottom"},
                      {Qt::LeftDockWidgetArea, "left"},
                      {Qt::RightDockWidgetArea, "right"},
                      {DOCK_AREA_FLOATING, "floating"}};

}  // namespace

QString CWindow::DockAreaToString(int area)
{
  for (const auto& a : kDockAreaWords) {
    if (a.area == area)
      return QString::fromLatin1(a.word).toUpper();
  }
  return QString();
}

int CWindow::DockAreaFromString(const QString& text)
{
  // Words are written in upper case and compared in lower case, so "LEFT" reads back as the left
  // area.
  const QString lower = text.toLower();
  for (const auto& a : kDockAreaWords) {
    if (lower.contains(QLatin1String(a.word)))
      return a.area;
  }
  return 0;
}

QList<int> CWindow::GetUserSettings() const
{
  // The order here is the order on the line. The window's name has to come first, because
  // FindUserSettingsLine only considers lines that start with that key.
  return {WUS_OPEN_WINDOW, WUS_DOCK_AREA, WUS_X, WUS_Y, WUS_W, WUS_H, WUS_FILTER_BAR_SHOWN};
}

int CWindow::GetUserSetting(const QString& name) const
{
  for (const auto& s : kUserSettingNames) {
    if (name == QLatin1String(s.name))
      return s.id;
  }
  // SetUserSetting relies on this value falling outside the valid ids.
  return -1;
}

QString CWindow::GetUserSettingName(int id) const
{
  for (const auto& s : kUserSettingNames) {
    if (s.id == id)
      return QString::fromLatin1(s.name);
  }
  return QString();
}

QString CWindow::GetUserSettingValueStr(int id) const
{
  switch (id) {
  case WUS_OPEN_WINDOW:
    return Quote(GetName());
  case WUS_DOCK_AREA:
    return DockAreaToString(int(GetUserSettingValue(id, false)));
  case WUS_X:
  // The cast back to int matters: an index of -1 travels as 4294967295 in a U32 and would be
  // printed like that.
  case WUS_Y:
    // A column or row index of -1 (not found) is written as such.
    return QString::number(int(GetUserSettingValue(id, false)));
  case WUS_W:
  case WUS_H:
  case WUS_FILTER_BAR_SHOWN:
    return QString::number(GetUserSettingValue(id, false));
  default:
    return QString();
  }
}

// With stored set, the answer is what the line last read gave; otherwise it is computed from the
// window and its dock as they are now.
U32 CWindow::GetUserSettingValue(int id, bool stored) const
{
  if (stored)
    return id >= 0 && id < WUS_COUNT ? m_UserSettings[id] : 0;
  // Answered before the dock is looked at, since the flag belongs to the window and is valid
  // without a dock.
  if (id == WUS_FILTER_BAR_SHOWN)
    return TestFlag(WF_FILTER_BAR_SHOWN) ? 1 : 0;
  CDockWindow* dock = GetDock();
  // The range test, like the one in IsUserSettingFromFile, relies on the ids from dock area to
  // height being consecutive.
  if (!dock || id < WUS_DOCK_AREA || id > WUS_H)
    return 0;
  const int area = CDockWindow::GetDockArea(dock);
  switch (id) {
  case WUS_DOCK_AREA:
    return U32(area);
  case WUS_X: {
    const int x = CDockWindow::GetFrameX(dock);
    // A floating dock gives its frame position, a docked one its column index within the area, so
    // x can only be interpreted together with the dock area. The same holds for y and rows.
    return U32(dock->isFloating() ? x : CDockWindow::GetColumnIndex(area, x));
  }
  case WUS_Y: {
    const int y = CDockWindow::GetFrameY(dock);
    return U32(dock->isFloating() ? y : CDockWindow::GetRowIndex(area, y));
  }
  case WUS_W: {
    // A dock hidden behind another tab can lie at a negative position; the tab that is showing
    // then supplies the size. Without one the width is 0.
    QDockWidget* shown = dock->x() >= 0 ? dock : CDockWindow::GetVisibleTabSibling(dock);
    return shown ? U32(shown->width()) : 0;
  }
  case WUS_H: {
    QDockWidget* shown = dock->y() >= 0 ? dock : CDockWindow::GetVisibleTabSibling(dock);
    return shown ? U32(shown->height()) : 0;
  }
  default:
    return 0;
  }
}

bool CWindow::IsUserSettingFromFile(int id) const
{
  // While saving the layout is disabled for the session, WriteUserSettings copies these items from
  // the existing line, so the current placement does not replace them.
  return id >= WUS_DOCK_AREA && id <= WUS_H && IsSessionSaveDisabled(DISABLE_SAVE_WINDOW_LAYOUT);
}

bool CWindow::SetUserSetting(const QString& name, const QString& value)
{
  const int id = GetUserSetting(name);
  // The unsigned comparison rejects -1 and ids past the end in one test, which keeps the array
  // write below in bounds.
  if (U32(id) >= U32(WUS_COUNT))
    return false;
  const U32 v = ParseUserSettingValue(id, value);
  // The filter bar takes effect at once; the other items are only stored until someone asks for
  // them with stored set.
  if (id == WUS_FILTER_BAR_SHOWN)
    SetFlag(WF_FILTER_BAR_SHOWN, v != 0);
  m_UserSettings[id] = v;
  return true;
}

U32 CWindow::ParseUserSettingValue(int id, const QString& text) const
{
  const QString value = Unquote(text);
  switch (id) {
  case WUS_OPEN_WINDOW:
    // Each slot holds a U32, so the window's name is kept as a hash and cannot be read back as
    // text.
    return StringHash(value);
  case WUS_DOCK_AREA:
    return U32(DockAreaFromString(value));
  case WUS_FILTER_BAR_SHOWN:
    return StringToBool(value, nullptr) ? 1 : 0;
  default:
    // Text that is not a decimal number gives 0. A "-1" wraps in the U32 and returns to -1 when
    // cast to int.
    return U32(value.toInt(nullptr, 10));
  }
}

void CWindow::ClearUserSettings()
{
  std::fill(std::begin(m_UserSettings), std::end(m_UserSettings), 0);
}

int CWindow::FindUserSettingsLine(const CSettingsFile* file) const
{
  if (!file)
    return -1;
  const QString name = GetName();
  const QStringList aliases = GetAliasNames();
  const QString key = GetUserSettingName(WUS_OPEN_WINDOW);
  for (int i = 0; i < file->GetLineCount(); ++i) {
    if (!file->GetLine(i).startsWith(key))
      continue;
    const QString value = Unquote(file->GetValue(i, key));
    // An alias counts as the window's own name, and the first matching line wins.
    if (value == name || aliases.contains(value))
      return i;
  }
  return -1;
}

QStringList CWindow::GetUserFileItemKeys() const
{
  return {};
}

int CWindow::ReadUserSettings(const CSettingsFile* file)
{
  const int line = FindUserSettingsLine(file);
  // -1 means the window has no line, while 0 means a line was found but none of its items were
  // accepted.
  if (line < 0)
    return -1;
  return ApplyUserSettingsLine(file->GetLine(line));
}

QString CWindow::WriteUserSettings(const CSettingsFile* file) const
{
  if (!IsOpen())
    return QString();
  const int line = FindUserSettingsLine(file);
  QString text;
  for (int id : GetUserSettings()) {
    const QString name = GetUserSettingName(id);
    QString value;
    // Without an existing line there is nothing to carry over, so the value stays empty and the
    // item is skipped.
    if (IsUserSettingFromFile(id))
      value = line >= 0 ? file->GetValue(line, name) : QString();
    else
      value = GetUserSettingValueStr(id);
    if (value.isEmpty())
      continue;
    if (!text.isEmpty())
      text += QLatin1String(", ");
    text += name + '=' + value;
  }
  return text;
}

int CWindow::ApplyUserSettingsLine(const QString& line)
{
  int applied = 0;
  // An item without "=" yields an empty value, and an unknown name is passed over without stopping
  // the rest.
  for (const QString& item : line.split(',')) {
    const QStringList parts = item.split('=');
    const QString name = parts.value(0).trimmed();
    const QString value = parts.value(1).trimmed();
    if (SetUserSetting(name, value))
      ++applied;
  }
  return applied;
}
