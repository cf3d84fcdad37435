/*
 * Turns a tool bar's title, floating state and position into one text line, and reads such a line
 * back into numbers. WriteSettings describes a docked bar by its rank among the main window's
 * visible tool bars, so the result depends on the others as well. ReadSettings moves nothing: it
 * fills m_Settings, which GetStoredValue hands out.
 */
#include "ui/framework/ToolBar.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/StringHash.h"
#include "core/TextUtils.h"
#include "core/ui/WidgetUtils.h"

#include <QCloseEvent>
#include <QMap>

namespace {

// Indexed by setting id, so the order must follow TOOLBAR_SETTINGS. ParseItem takes the first name
// that begins an item, so a new name must not begin with an earlier one.
const char* const kSettingNames[CToolBar::TOOLBAR_SETTING_COUNT] = {"OpenToolbar", "Floating", "x", "y"};

// The dock-area values a window line uses too.
const U32 kAreaFloating = 22;
const U32 kAreaTop = 4;

// Each position once, ascending; a later tool bar at a taken position
// replaces the earlier one, which changes nothing but the map's value.
QList<int> VisiblePositions(bool rows, int y)
{
  QMap<int, CToolBar*> positions;
  for (CToolBar* bar : CToolBar::GetToolBars()) {
    if (!bar->isVisible())
      continue;
    // With rows set, y is ignored and the keys are the bars' tops; otherwise they are left edges,
    // so bars at x 0, 120 and 120 give 0 and 120.
    if (rows)
      positions.insert(bar->y(), bar);
    else if (y == -1 || bar->y() == y)
      positions.insert(bar->x(), bar);
  }
  return positions.keys();
}

}  // namespace

CToolBar::CToolBar(QWidget* parent) : QToolBar(parent) {}

CToolBar::CToolBar(const QString& title, QWidget* parent) : QToolBar(title, parent) {}

QString CToolBar::GetSettingName(int id)
{
  if (id < 0 || id >= TOOLBAR_SETTING_COUNT)
    return QString();
  return kSettingNames[id];
}

QString CToolBar::GetValueText(int id, int value) const
{
  switch (id) {
  case TOOLBAR_SETTING_NAME:
    return Quote(windowTitle());
  case TOOLBAR_SETTING_FLOATING:
    return U32(value) == kAreaFloating ? "1" : "0";
  case TOOLBAR_SETTING_X:
  case TOOLBAR_SETTING_Y:
    return QString::number(value);
  default:
    return QString();
  }
}

void CToolBar::WriteSettings(QString& line) const
{
  // With visible bars at x 0 and 120 in the top row, the second writes x=1, y=0 when docked. An
  // index is -1 when no visible bar has that position.
  const bool floating = isFloating();
  const int values[TOOLBAR_SETTING_COUNT] = {
    0,
    int(floating ? kAreaFloating : kAreaTop),
    floating ? x() : GetColumnIndex(x(), y()),
    floating ? y() : GetRowIndex(y()),
  };
  QStringList items;
  for (int id = 0; id < TOOLBAR_SETTING_COUNT; ++id)
    items.append(GetSettingName(id) + '=' + GetValueText(id, values[id]));
  line = items.join(", ");
}

bool CToolBar::ParseItem(const QString& item, int& id, U32& value)
{
  for (int i = 0; i < TOOLBAR_SETTING_COUNT; ++i) {
    if (!item.startsWith(QLatin1String(kSettingNames[i])))
      continue;
    const int eq = item.indexOf('=');
    const QString text = Unquote(eq < 0 ? QString() : item.mid(eq + 1));
    id = i;
    if (i == TOOLBAR_SETTING_NAME)
      value = StringHash(text);
    else if (i == TOOLBAR_SETTING_FLOATING)
      value = text.toInt() != 0 ? kAreaFloating : kAreaTop;
    else
      value = U32(text.toInt());
    return true;
  }
  return false;
}

bool CToolBar::ReadSettings(const QString& line)
{
  int cut = line.indexOf("//");
  if (cut < 0)
    cut = line.indexOf('#');
  QStringList items = (cut < 0 ? line : line.left(cut)).split(',');
  for (QString& item : items)
    item = item.trimmed();

  // A line of another tool bar, or of a window, is left alone. The first
  // item must be the name, not merely a number equal to the title's hash.
  int id = -1;
  U32 value = 0;
  // split returns at least one item even for an empty line, so first() has something to return.
  if (!ParseItem(items.first(), id, value) || id != TOOLBAR_SETTING_NAME ||
      value != StringHash(Unquote(windowTitle())))
    return false;

  // Emptied only once the line is known to be this bar's, so another bar's line leaves the earlier
  // values. Items the line lacks then read as 0, and of two items with the same id the later wins.
  for (U32& v : m_Settings)
    v = 0;
  for (const QString& item : items) {
    if (ParseItem(item, id, value))
      m_Settings[id] = value;
  }
  return true;
}

U32 CToolBar::GetStoredValue(int id) const
{
  return id >= 0 && id < TOOLBAR_SETTING_COUNT ? m_Settings[id] : 0;
}

void CToolBar::ClearStoredValues()
{
  for (U32& v : m_Settings)
    v = 0;
}

QList<CToolBar*> CToolBar::GetToolBars()
{
  // Without a main window the list is empty, and the index lookups then give -1.
  QWidget* main = FindMainWindow();
  return main ? main->findChildren<CToolBar*>() : QList<CToolBar*>();
}

QList<int> CToolBar::GetRowPositions()
{
  return VisiblePositions(true, 0);
}

int CToolBar::GetRowIndex(int y)
{
  return GetRowPositions().indexOf(y);
}

QList<int> CToolBar::GetColumnPositions(int y)
{
  return VisiblePositions(false, y);
}

int CToolBar::GetColumnIndex(int x, int y)
{
  return GetColumnPositions(y).indexOf(x);
}

void CToolBar::closeEvent(QCloseEvent* event)
{
  // The command's handler hides the tool bar.
  event->ignore();
  PerformCommand(kToolbarClose, windowTitle());
}
