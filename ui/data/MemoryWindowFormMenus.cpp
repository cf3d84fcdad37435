// The memory window's context menu with its memory zone submenu, and the
// dialogs of Go To and of the periodic refresh.
#include "ui/data/MemoryWindowForm.h"

#include "commands/ActionLinking.h"
#include "commands/CommandIds.h"
#include "core/MemZone.h"
#include "device/Device.h"
#include "ui/data/MemoryWindow.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/PopupMenu.h"

#include <QAction>
#include <QComboBox>

#include <algorithm>

namespace {

// Each line pairs one accepted form with an example. The tabs push the examples into one column,
// so a changed label may need different tabs.
const char kLocationHelp[] = "Address:        \t\t e.g.  0x20000000\n"
                             "Address Range:  \t e.g.  0x20000000,1024\n"
                             "Symbol:         \t\t e.g.  main\n"
                             "Register:       \t\t e.g.  R13\n"
                             "Expression:     \t\t e.g.  (MyStruct*)0x20000000";

// Turns a menu text into a dialog title by dropping the mnemonic marks and a trailing ellipsis:
// "&Go To..." becomes "Go To". It works on a copy of the text, so the action keeps its own.
QString PlainActionText(const QAction* action)
{
  QString text = action->text().remove('&');
  if (text.endsWith(QLatin1String("...")))
    text.chop(3);
  return text;
}

}  // namespace

// The entries are the window's own actions, so their checked and enabled states show as they stand
// when the menu opens. The window therefore runs UpdateActions and UpdateContextCommands before
// calling this.
void CMemoryWindowForm::FillContextMenu(CPopupMenu* menu, CMemoryWindow* window)
{
  using W = CMemoryWindow;
  menu->addAction(window->actionMemoryCopy);
  QMenu* special = menu->addMenu(QStringLiteral("Copy &Special"));
  special->addActions({window->actionMemoryCopyText, window->actionMemoryCopyHex, window->actionMemoryCopyIntList,
                       window->actionMemoryCopyBinary});
  // The submenu has no state of its own and follows the plain copy.
  special->setEnabled(window->actionMemoryCopy->isEnabled());
  W::AddSeparator(menu, QString());
  // A command without an action is skipped. Those that have one may still be hidden, as
  // UpdateContextCommands decided from the value at the cursor.
  for (int command : {kViewSource, kViewDisassembly, kViewData})
    if (QAction* action = GetCommandAction(command))
      menu->addAction(action);
  W::AddSeparator(menu, QString());
  menu->addActions(
    {window->actionMemoryView1ByteItems, window->actionMemoryView2ByteItems, window->actionMemoryView4ByteItems});
  W::AddSeparator(menu, QString());
  menu->addActions({window->actionMemoryAccess1ByteItems, window->actionMemoryAccess2ByteItems,
                    window->actionMemoryAccess4ByteItems});
  AddZoneMenu(menu, window);
  W::AddSeparator(menu, QString());
  menu->addActions({window->actionMemoryFill, window->actionMemorySave, window->actionMemoryLoad});
  W::AddSeparator(menu, QString());
  // Left out altogether while there is nothing to go back to, rather than shown greyed.
  if (window->actionMemoryGoBack->isEnabled())
    menu->addAction(window->actionMemoryGoBack);
  menu->addActions({window->actionMemoryViewAddress, window->actionMemoryAutoRefresh});
  W::AddSeparator(menu, QString());
  menu->addAction(window->actionMemoryShowToolbar);
}

void CMemoryWindowForm::AddZoneMenu(QMenu* parent, CMemoryWindow* window)
{
  const CDevice* device = CDevice::Instance();
  if (!parent || device->MemZoneCount == 0)
    return;
  QMenu* zones = parent->addMenu(QStringLiteral("Memory &Zone"));
  // Only the names the device holds: no empty entries.
  const U32 count = I32(device->MemZoneCount) > 0 ? std::min<U32>(device->MemZoneCount, kMaxMemZones) : 0;
  // The count is judged as a signed number, so one with the top bit set lists nothing, and a large
  // one stops at kMaxMemZones.
  for (U32 i = 0; i < count; ++i) {
    const QString name = QString::fromUtf8(device->MemZoneNames[i]);
    if (name.isEmpty())
      continue;
    // The blank in front is only for display. OnMemZoneMenuActionTriggered trims the text to get
    // the name back, so any other decoration added here would end up in the zone's name.
    QAction* entry = zones->addAction(QStringLiteral(" ") + name);
    entry->setCheckable(true);
    entry->setChecked(IsSameZoneName(name, window->GetMemZone()));
  }
  // Connected on the submenu and not on the whole context menu, so the slot gets zone entries
  // alone.
  QObject::connect(zones, &QMenu::triggered, window, &CMemoryWindow::OnMemZoneMenuActionTriggered);
}

QString CMemoryWindowForm::AskLocation(CMemoryWindow* window, const QString& preset)
{
  CInputDialog dialog(window);
  dialog.SetTitle(PlainActionText(window->actionMemoryViewAddress));
  dialog.setWindowIcon(window->actionMemoryViewAddress->icon());
  dialog.SetLabel(QStringLiteral("Memory Location:"));
  dialog.SetHelpText(QString::fromLatin1(kLocationHelp));
  dialog.SetTextValue(preset);
  // Trimmed, so that an entry of nothing but blanks comes back as empty as no entry.
  return dialog.GetText().trimmed();
}

QString CMemoryWindowForm::AskRefreshInterval(CMemoryWindow* window, int ms) const
{
  CInputDialog dialog(window);
  dialog.setWindowIcon(window->actionMemoryAutoRefresh->icon());
  dialog.SetTitle(PlainActionText(window->actionMemoryAutoRefresh));
  dialog.SetLabel(QStringLiteral("Interval"));
  dialog.SetButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // The list is copied from the tool bar's box, so a chosen text is one that the box has too.
  dialog.SetItems(Items(refreshRateBox), RefreshRateRow(ms));
  // The text is fetched first and the result asked afterwards. A result of 0 discards the text,
  // since the dialog hands one over in either case.
  const QString chosen = dialog.GetItem();
  return dialog.GetResult() != 0 ? chosen : QString();
}
