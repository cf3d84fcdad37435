// The memory window's actions and tool bar, its address box with the last
// ten texts, the settings each window keeps, and the address it writes into
// the user file.
#include "ui/data/MemoryWindow.h"

#include "core/EnumTable.h"
#include "core/NumberParse.h"
#include "core/NumberText.h"
#include "core/SettingsStore.h"
#include "core/ui/Icons.h"
#include "device/DataCache.h"
#include "device/Device.h"
#include "ui/framework/TextEdit.h"
#include "ui/framework/Timer.h"

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>

namespace {

const char kEditorAddress[] = "EditorAddress";
constexpr int kMaxAddrBoxItems = 10;
constexpr int kAddrBoxDigits = 24;

struct ActionSpec {
  QAction* CMemoryWindow::*member;
  const char* name;
  const char* text;
  const char* toolTip;
  const char* statusTip;  // null: the tool tip
  const char* shortcut;
  const char* icon;
  bool checkable;
  bool checked;
};

const ActionSpec kActions[] = {
  {&CMemoryWindow::actionMemoryView1ByteItems, "actionMemoryView1ByteItems", "Display &1 Byte Items",
   "Display 1 Byte Items", nullptr, "Ctrl+1", "notification-counter.png", true, true},
  {&CMemoryWindow::actionMemoryView2ByteItems, "actionMemoryView2ByteItems", "Display &2 Byte Items",
   "Display 2 Byte Items", nullptr, "Ctrl+2", "notification-counter-02.png", true, false},
  {&CMemoryWindow::actionMemoryView4ByteItems, "actionMemoryView4ByteItems", "Display &4 Byte Items",
   "Display 4 Byte Items", nullptr, "Ctrl+3", "notification-counter-04.png", true, false},
  {&CMemoryWindow::actionMemoryAccess1ByteItems, "actionMemoryAccess1ByteItems", "&Access 1 Byte Items",
   "Access 1 Byte Items", nullptr, "", "notification-counter-blue.png", true, true},
  {&CMemoryWindow::actionMemoryAccess2ByteItems, "actionMemoryAccess2ByteItems", "&Access 2 Byte Items",
   "Access 2 Byte Items", nullptr, "", "notification-counter-02-blue.png", true, false},
  {&CMemoryWindow::actionMemoryAccess4ByteItems, "actionMemoryAccess4ByteItems", "&Access 4 Byte Items",
   "Access 4 Byte Items", nullptr, "", "notification-counter-04-blue.png", true, false},
  {&CMemoryWindow::actionMemoryFill, "actionMemoryFill", "&Fill", "Fill Memory Area", nullptr, "Ctrl+I",
   "document--pencil.png", false, false},
  {&CMemoryWindow::actionMemoryLoad, "actionMemoryLoad", "&Load", "Load Memory Data from File", nullptr, "",
   "drive-upload.png", false, false},
  {&CMemoryWindow::actionMemorySave, "actionMemorySave", "Sa&ve", "Save Memory Data to File", nullptr, "",
   "drive-download.png", false, false},
  {&CMemoryWindow::actionMemoryViewAddress, "actionMemoryViewAddress", "&Go To...", "Go To Memory Location", nullptr,
   "Ctrl+G", "go-to.png", false, false},
  {&CMemoryWindow::actionMemoryAutoRefresh, "actionMemoryAutoRefresh", "Periodic &Refresh...",
   "Set Auto Refresh Interval", nullptr, "Ctrl+R", "clock-select.png", false, false},
  {&CMemoryWindow::actionMemoryShowToolbar, "actionMemoryShowToolbar", "&Toolbar", "Show/Hide Toolbar",
   "Toggles the Memory Window Toolbar", "", "ui-toolbar.png", true, true},
  {&CMemoryWindow::actionMemoryCopy, "actionMemoryCopy", "&Copy", "Copy", "Copy", "Ctrl+C", "", false, false},
  {&CMemoryWindow::actionMemoryPaste, "actionMemoryPaste", "&Paste", "Paste", "Paste", "Ctrl+V", "", false, false},
  {&CMemoryWindow::actionMemoryCopyText, "actionMemoryCopyText", "Cop&y Text", "Copy Text", "Copy As Text", "", "",
   false, false},
  {&CMemoryWindow::actionMemoryCopyHex, "actionMemoryCopyHex", "Copy &Hex", "Copy Hex", "Copy Hex", "", "", false,
   false},
  {&CMemoryWindow::actionMemoryCopyBinary, "actionMemoryCopyBinary", "Copy &Binary", "Copy Binary",
   "Copy Raw Binary Data", "", "", false, false},
  {&CMemoryWindow::actionMemoryCopyIntList, "actionMemoryCopyIntList", "Copy Hex As C &Initializer",
   "Copy Hex as C &Initializer", "Copy As C Initializer", "", "", false, false},
  {&CMemoryWindow::actionMemoryGoBack, "actionMemoryGoBack", "Go &Back", "Return to previous address", nullptr,
   "Alt+Left", "go-back.png", false, false},
};

// A hexadecimal text upper-cased, its lower-case "0x" kept.
QString AddrBoxText(const QString& text)
{
  bool ok = false;
  const QString trimmed = text.trimmed();
  const bool prefixed = trimmed.startsWith(QLatin1String("0x"));
  trimmed.mid(prefixed ? 2 : 0).toULongLong(&ok, 16);
  if (!ok)
    return text;
  return prefixed ? QStringLiteral("0x") + trimmed.mid(2).toUpper() : trimmed.toUpper();
}

}  // namespace

void CMemoryWindow::SetupForm()
{
  for (const ActionSpec& spec : kActions) {
    auto* action = new QAction(this);
    action->setObjectName(QLatin1String(spec.name));
    action->setText(QLatin1String(spec.text));
    action->setToolTip(QLatin1String(spec.toolTip));
    action->setStatusTip(QLatin1String(spec.statusTip ? spec.statusTip : spec.toolTip));
    action->setShortcut(QKeySequence(QLatin1String(spec.shortcut)));
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (*spec.icon)
      action->setIcon(GetIcon(QLatin1String(spec.icon)));
    action->setCheckable(spec.checkable);
    action->setChecked(spec.checked);
    this->*spec.member = action;
    addAction(action);
  }
  m_ToolBar = new QToolBar(QStringLiteral("toolBar"), this);
  m_ToolBar->setObjectName(QStringLiteral("toolBar"));
  m_ToolBar->setMaximumSize(16777215, 24);
  m_ToolBar->setAutoFillBackground(true);
  m_ToolBar->setMovable(false);
  m_ToolBar->setIconSize(QSize(16, 16));
  addToolBar(Qt::TopToolBarArea, m_ToolBar);
  m_ToolBar->addAction(actionMemoryGoBack);
  m_ToolBar->addSeparator();
  for (QAction* action : {actionMemoryView1ByteItems, actionMemoryView2ByteItems, actionMemoryView4ByteItems,
                          actionMemoryAccess1ByteItems, actionMemoryAccess2ByteItems, actionMemoryAccess4ByteItems,
                          actionMemoryFill, actionMemoryLoad, actionMemorySave})
    m_ToolBar->addAction(action);
  actionMemoryShowToolbar->setChecked(false);

  CreateAddrBox();
  CreateRefreshRateBox();
  m_ToolBar->hide();

  for (QAction* action : {actionMemoryView1ByteItems, actionMemoryView2ByteItems, actionMemoryView4ByteItems})
    connect(action, &QAction::triggered, this, &CMemoryWindow::OnActionViewFormatTriggered);
  for (QAction* action : {actionMemoryAccess1ByteItems, actionMemoryAccess2ByteItems, actionMemoryAccess4ByteItems})
    connect(action, &QAction::triggered, this, &CMemoryWindow::OnActionAccessWidthTriggered);
  connect(actionMemoryShowToolbar, &QAction::triggered, this, &CMemoryWindow::OnActionShowToolbarTriggered);
  connect(actionMemoryGoBack, &QAction::triggered, this, &CMemoryWindow::OnActionGoBackTriggered);
  const struct {
    QAction* action;
    void (CMemoryWindow::*slot)();
  } handlers[] = {
    {actionMemoryViewAddress, &CMemoryWindow::OnActionViewAddressTriggered},
    {actionMemoryFill, &CMemoryWindow::OnActionFillTriggered},
    {actionMemorySave, &CMemoryWindow::OnActionSaveTriggered},
    {actionMemoryLoad, &CMemoryWindow::OnActionLoadTriggered},
    {actionMemoryAutoRefresh, &CMemoryWindow::OnActionAutoRefreshTriggered},
    {actionMemoryCopy, &CMemoryWindow::OnActionCopyTriggered},
    {actionMemoryPaste, &CMemoryWindow::OnActionPasteTriggered},
    {actionMemoryCopyText, &CMemoryWindow::OnActionCopyTextTriggered},
    {actionMemoryCopyHex, &CMemoryWindow::OnActionCopyHexTriggered},
    {actionMemoryCopyBinary, &CMemoryWindow::OnActionCopyBinaryTriggered},
    {actionMemoryCopyIntList, &CMemoryWindow::OnActionCopyIntListTriggered},
  };
  for (const auto& entry : handlers)
    connect(entry.action, &QAction::triggered, this, entry.slot);
  connect(m_AddrBox->lineEdit(), &QLineEdit::returnPressed, this, &CMemoryWindow::OnAddrBoxSignal);
  connect(m_AddrBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CMemoryWindow::OnAddrBoxSignal);
  m_AddrBox->lineEdit()->installEventFilter(this);
  // The chevron of a narrow tool bar opens the context menu instead.
  if (auto* chevron = m_ToolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
    disconnect(chevron, &QToolButton::clicked, nullptr, nullptr);
    connect(chevron, &QToolButton::clicked, this, &CMemoryWindow::OnToolbarChevronClicked);
  }
  connect(this, &QWidget::customContextMenuRequested, this, &CMemoryWindow::OnContextMenuRequested);
  m_AddrBoxReady = true;
}

// ---- Actions ----

void CMemoryWindow::OnActionViewFormatTriggered()
{
  QAction* action = qobject_cast<QAction*>(sender());
  SetItemSize(action == actionMemoryView4ByteItems ? 4 : action == actionMemoryView2ByteItems ? 2 : 1);
}

void CMemoryWindow::OnActionAccessWidthTriggered()
{
  QAction* action = qobject_cast<QAction*>(sender());
  SetAccessWidth(action == actionMemoryAccess4ByteItems   ? AW_WORD
                 : action == actionMemoryAccess2ByteItems ? AW_HALF_WORD
                                                          : AW_BYTE);
}

void CMemoryWindow::SetAccessWidth(U32 width)
{
  const U32 access = width == AW_BYTE || width == AW_HALF_WORD || width == AW_WORD ? width : U32(AW_ANY);
  m_View.SetAccessWidth(access);
  if (actionMemoryAccess1ByteItems) {
    actionMemoryAccess1ByteItems->setChecked(access == AW_BYTE);
    actionMemoryAccess2ByteItems->setChecked(access == AW_HALF_WORD);
    actionMemoryAccess4ByteItems->setChecked(access == AW_WORD || access == AW_ANY);
  }
  // The cached bytes were read with the old width.
  const QByteArray zone = GetMemZone().toLatin1();
  if (DATA_CACHE_ZONE* cache = DataCache_GetOrAddZone(zone.isEmpty() ? nullptr : zone.constData()))
    DataCache_InvalidateRange(cache, GetViewBlock().address, GetViewBlock().size, 3);
  RefreshView();
}

void CMemoryWindow::SetRefreshInterval(int ms)
{
  if (!m_AutoUpdateTimer)
    return;
  if (ms < 1) {
    m_AutoUpdateTimer->setInterval(0);
    m_AutoUpdateTimer->stop();
    return;
  }
  m_AutoUpdateTimer->setInterval(ms);
  if (m_TargetRunning)
    m_AutoUpdateTimer->start();
}

void CMemoryWindow::OnRefreshRateChanged()
{
  if (!m_RefreshRateBox)
    return;
  SetRefreshInterval(static_cast<int>(ParseTimeNs(m_RefreshRateBox->currentText().trimmed()) / 1000000));
  UpdateTitle();
}

void CMemoryWindow::OnActionGoBackTriggered()
{
  if (!View().GoBack())
    return;
  ApplyViewChanges();
  UpdateActions();
}

void CMemoryWindow::SetToolbarVisible(bool on)
{
  actionMemoryShowToolbar->setChecked(on);
  m_ToolBar->setVisible(on && !IsEmpty());
  if (GetViewBlock().size != 0)
    m_UpdateTimer->start();
}

void CMemoryWindow::SetContentVisible(bool visible)
{
  if (m_ToolBar)
    m_ToolBar->setVisible(visible && actionMemoryShowToolbar->isChecked());
  CWindow::SetContentVisible(visible);
}

void CMemoryWindow::UpdateActions()
{
  if (m_ToolBar)
    m_ToolBar->setEnabled(!IsEmpty() && IsEnabled());
  if (actionMemoryCopy)
    actionMemoryCopy->setEnabled(true);
  if (actionMemoryGoBack)
    actionMemoryGoBack->setEnabled(m_View.CanGoBack());
  CWindow::UpdateActions();
}

// ---- Address box ----

void CMemoryWindow::CreateAddrBox()
{
  m_AddrBox = new QComboBox(m_ToolBar);
  m_AddrBox->setObjectName(QStringLiteral("addrBox"));
  m_AddrBox->setEditable(true);
  m_AddrBox->setFrame(false);
  m_AddrBox->setInsertPolicy(QComboBox::NoInsert);
  m_AddrBox->setMinimumContentsLength(7);
  if (m_AddrBox->completer())
    m_AddrBox->completer()->setCaseSensitivity(Qt::CaseSensitive);
  // Go To: the box, then the form's actions.
  QAction* first = m_ToolBar->actions().value(0);
  m_ToolBar->insertWidget(first, new QLabel(QStringLiteral(" Go To:  "), m_ToolBar));
  m_ToolBar->insertWidget(first, m_AddrBox);
  m_ToolBar->insertWidget(first, new QLabel(QStringLiteral(" "), m_ToolBar));
  UpdateAddrBoxWidth();
}

void CMemoryWindow::CreateRefreshRateBox()
{
  m_RefreshRateBox = new QComboBox(m_ToolBar);
  m_RefreshRateBox->setObjectName(QStringLiteral("refreshRateBox"));
  m_RefreshRateBox->setFrame(false);
  for (const char* item : {" 100 ms", " 200 ms", " 500 ms", " 1 s", " 2 s", " 5 s", " off"})
    m_RefreshRateBox->addItem(QLatin1String(item));
  m_RefreshRateBox->setCurrentIndex(m_RefreshRateBox->count() - 1);
  m_ToolBar->addWidget(new QLabel(QStringLiteral(" Periodic Refresh: "), m_ToolBar));
  m_ToolBar->addWidget(m_RefreshRateBox);
  connect(m_RefreshRateBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &CMemoryWindow::OnRefreshRateChanged);
}

void CMemoryWindow::AddToAddrBoxHistory(const QString& text)
{
  if (!m_AddrBox || !m_AddrBox->lineEdit())
    return;
  const QString shown = AddrBoxText(text);
  m_AddrBox->lineEdit()->setText(shown);
  QStringList items = GetAddrBoxItems();
  if (items.contains(shown))
    items.removeAll(shown);
  else if (items.size() >= kMaxAddrBoxItems)
    items.removeLast();
  items.prepend(shown);
  SetAddrBoxItems(items);
  m_AddrBox->lineEdit()->setText(shown);
}

void CMemoryWindow::SetAddrBoxItems(const QStringList& items)
{
  m_AddrBoxReady = false;
  m_AddrBox->clear();
  for (const QString& item : items)
    m_AddrBox->addItem(AddrBoxText(item));
  m_AddrBoxReady = true;
}

QStringList CMemoryWindow::GetAddrBoxItems() const
{
  QStringList items;
  for (int i = 0; m_AddrBox && i < m_AddrBox->count(); ++i)
    items << m_AddrBox->itemText(i);
  return items;
}

void CMemoryWindow::UpdateAddrBoxWidth()
{
  if (m_AddrBox)
    m_AddrBox->setMinimumWidth(kAddrBoxDigits * m_AddrBox->fontMetrics().horizontalAdvance(QLatin1Char('0')));
}

// ---- Settings ----

QStringList CMemoryWindow::SettingsGroups() const
{
  return {QStringLiteral("AppData"), objectName()};
}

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
  AddToAddrBoxHistory(FormatHex(GetRequestedAddr(), 0, false, false));
  const QStringList groups = SettingsGroups();
  SetSetting(groups, QStringLiteral("Bytes Per Item"), GetItemSize());
  SetSetting(groups, QStringLiteral("Access Width"), GetAccessWidth());
  SetSetting(groups, QStringLiteral("Last Input Text"), m_LastInputText);
  SetSetting(groups, QStringLiteral("Show Toolbar"), actionMemoryShowToolbar->isChecked());
  SetSetting(groups, QStringLiteral("Address Box Items"), GetAddrBoxItems());
}

// ---- The user file ----

QList<int> CMemoryWindow::GetUserSettings() const
{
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
  if (GetUserSetting(name) != WUS_EDITOR_ADDRESS)
    return CWindow::SetUserSetting(name, value);
  QString digits = value.trimmed();
  if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    digits = digits.mid(2);
  bool ok = false;
  const qulonglong address = digits.toULongLong(&ok, 16);
  if (!ok || digits.isEmpty() || address > 0xFFFFFFFFull)
    return false;
  ShowAddress(static_cast<U32>(address), true, false);
  UpdateTitle();
  return true;
}
