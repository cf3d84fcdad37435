// The memory window's format, access and tool bar actions, its address box
// with the last ten texts, the settings each window keeps, and the address it writes into
// the user file.
#include "ui/data/MemoryWindow.h"

#include "core/EnumTable.h"
#include "core/NumberText.h"
#include "core/SettingsStore.h"
#include "device/DataCache.h"
#include "device/Device.h"
#include "ui/data/model/MemoryAddrTexts.h"
#include "ui/framework/TextEdit.h"
#include "ui/framework/Timer.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QToolBar>

namespace {

// The name in the user file. GetUserSetting and GetUserSettingName both use it, so that name and
// id convert both ways.
const char kEditorAddress[] = "EditorAddress";

}  // namespace

// ---- Actions ----

void CMemoryWindow::SetAccessWidth(U32 width)
{
  // Any width but the three listed falls back to AW_ANY, which covers an unusable number from the
  // settings too.
  const U32 access = width == AW_BYTE || width == AW_HALF_WORD || width == AW_WORD ? width : U32(AW_ANY);
  m_View.SetAccessWidth(access);
  if (actionMemoryAccess1ByteItems) {
    actionMemoryAccess1ByteItems->setChecked(access == AW_BYTE);
    actionMemoryAccess2ByteItems->setChecked(access == AW_HALF_WORD);
    // There is no action for AW_ANY, so the 4 byte one is marked for it as well.
    actionMemoryAccess4ByteItems->setChecked(access == AW_WORD || access == AW_ANY);
  }
  // The bytes in the cache were read with the old width; they are dropped before the refresh so
  // that it reads the device again.
  InvalidateCachedView();
  RefreshView();
}

// Drops the shown block in the window's current zone, with an empty zone name passed as null.
// Callers change the zone first and refresh afterwards.
void CMemoryWindow::InvalidateCachedView()
{
  const QByteArray zone = GetMemZone().toLatin1();
  if (DATA_CACHE_ZONE* cache = DataCache_GetOrAddZone(zone.isEmpty() ? nullptr : zone.constData()))
    DataCache_InvalidateRange(cache, GetViewBlock().address, GetViewBlock().size, 3);
}

void CMemoryWindow::SetRefreshInterval(int ms)
{
  m_Refresh.SetInterval(ms);
}

void CMemoryWindow::OnRefreshRateChanged()
{
  // "Off" gives an interval of 0.
  SetRefreshInterval(m_Form.RefreshIntervalMs());
  UpdateTitle();
}

void CMemoryWindow::OnActionGoBackTriggered()
{
  // With no earlier address the view and the actions stay as they are.
  if (!View().GoBack())
    return;
  ApplyViewChanges();
  UpdateActions();
}

void CMemoryWindow::SetToolbarVisible(bool on)
{
  // The action remembers the wish, even while an empty window keeps the bar hidden.
  // SetContentVisible and SaveSettings read it from there.
  actionMemoryShowToolbar->setChecked(on);
  m_Form.toolBar->setVisible(on && !IsEmpty());
  if (GetViewBlock().size != 0)
    m_UpdateTimer->start();
}

void CMemoryWindow::SetContentVisible(bool visible)
{
  // Content that becomes visible brings the bar back only if the action is checked.
  if (m_Form.toolBar)
    m_Form.toolBar->setVisible(visible && actionMemoryShowToolbar->isChecked());
  CWindow::SetContentVisible(visible);
}

// The checks let this run before the form and its actions exist.
void CMemoryWindow::UpdateActions()
{
  if (m_Form.toolBar)
    m_Form.toolBar->setEnabled(!IsEmpty() && IsEnabled());
  if (actionMemoryCopy)
    actionMemoryCopy->setEnabled(true);
  if (actionMemoryGoBack)
    actionMemoryGoBack->setEnabled(m_View.CanGoBack());
  CWindow::UpdateActions();
}

// ---- Address box ----

// ---- Settings ----

QStringList CMemoryWindow::SettingsGroups() const
{
  // The object name is the inner group, so windows with different names keep separate settings.
  return {QStringLiteral("AppData"), objectName()};
}

// Needs the form and its actions, since SetToolbarVisible uses both without a check. The values go
// through the setters, which also bring the action marks into line and sort out an unknown access
// width.
void CMemoryWindow::LoadSettings()
{
  const QStringList groups = SettingsGroups();
  SetItemSize(GetSetting(groups, QStringLiteral("Bytes Per Item"), 1u).toUInt());
  SetAccessWidth(GetSetting(groups, QStringLiteral("Access Width"), 0u).toUInt());
  SetToolbarVisible(GetSetting(groups, QStringLiteral("Show Toolbar"), true).toBool());
  SetAddrBoxItems(GetSetting(groups, QStringLiteral("Address Box Items"), QStringList()).toStringList());
  m_LastInputText = GetSetting(groups, QStringLiteral("Last Input Text"), QStringLiteral("0")).toString();
}

void CMemoryWindow::SaveSettings()
{
  // Comes before the items are written below, so that the address shown at the end is among them
  // next time.
  AddToAddrBoxHistory(FormatHex(GetRequestedAddr(), 0, false, false));
  const QStringList groups = SettingsGroups();
  SetSetting(groups, QStringLiteral("Bytes Per Item"), GetItemSize());
  SetSetting(groups, QStringLiteral("Access Width"), GetAccessWidth());
  SetSetting(groups, QStringLiteral("Last Input Text"), m_LastInputText);
  // The action and not the bar's visibility is saved, as the bar is also hidden while the window
  // is empty.
  SetSetting(groups, QStringLiteral("Show Toolbar"), actionMemoryShowToolbar->isChecked());
  SetSetting(groups, QStringLiteral("Address Box Items"), GetAddrBoxItems());
}

// ---- The user file ----

QList<int> CMemoryWindow::GetUserSettings() const
{
  // Adds this window's one setting to those all windows have. An id listed here must also be known
  // to the name and value methods below.
  return CWindow::GetUserSettings() << WUS_EDITOR_ADDRESS;
}

int CMemoryWindow::GetUserSetting(const QString& name) const
{
  if (name == QLatin1String(kEditorAddress))
    return WUS_EDITOR_ADDRESS;
  return CWindow::GetUserSetting(name);
}

QString CMemoryWindow::GetUserSettingName(int id) const
{
  if (id == WUS_EDITOR_ADDRESS)
    return QLatin1String(kEditorAddress);
  return CWindow::GetUserSettingName(id);
}

QString CMemoryWindow::GetUserSettingValueStr(int id) const
{
  if (id == WUS_EDITOR_ADDRESS)
    return FormatHex(GetRequestedAddr(), 0, true, false);
  return CWindow::GetUserSettingValueStr(id);
}

bool CMemoryWindow::SetUserSetting(const QString& name, const QString& value)
{
  // Names other than this window's own go to the base class, which decides whether they are known.
  if (GetUserSetting(name) != WUS_EDITOR_ADDRESS)
    return CWindow::SetUserSetting(name, value);
  U32 address = 0;
  // A text that cannot be parsed is refused with false, and the view stays where it was.
  if (!ParseMemoryEditorAddress(value, &address))
    return false;
  // Moves the cursor but adds no history entry, since the user did not go there by hand.
  ShowAddress(address, true, false);
  UpdateTitle();
  return true;
}
