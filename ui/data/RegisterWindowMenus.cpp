// The register window's actions, context menu, display formats, filter
// dialog and user-file setting.
#include "ui/data/RegisterWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/EnumTable.h"
#include "core/NumberText.h"
#include "core/ui/WidgetUtils.h"
#include "device/CoreModule.h"
#include "symbols/store/ElfApi.h"
#include "ui/data/RegisterFilterDialog.h"
#include "ui/data/RegisterProxyModel.h"
#include "ui/data/RegistersDataModel.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QHeaderView>

namespace {

// GetUserSettingName hands this text out and SetUserSetting compares with it, so changing it would
// leave filters saved under the old name unrecognized.
constexpr const char* kFilteredItems = "FilteredItems";
// The role under which OnItemExpanded stores a value state; it has to equal the role the model's
// setData expects.
constexpr int kItemValueStateRole = 36;
// A value state drawn without a change colour.
constexpr int kNoStateColour = 4;

// "0x" and as many digits as needed: the commands' argument form.
QString CommandAddressText(U64 value)
{
  return FormatHex(value, 0, true, false);
}

}  // namespace

// ---- Actions ----

void CRegisterWindow::UpdateActions()
{
  bool valid = false;
  const U64 address = GetSelectedItemAddr(valid);
  // At least 1, since an alignment of 0 would make the modulo below divide by zero.
  const U32 alignment = std::max<U32>(1, Core::GetStaticInfo().instAlignment);
  // Code addresses are rounded down to an instruction start: with alignment 2, 0x08000123 becomes
  // 0x08000122. An address whose low 32 bits are all set is kept unrounded.
  const U64 code = U32(address) == 0xFFFFFFFF ? address : address - address % alignment;
  const CRegisterItem* item = GetCurrentItem();
  const bool field = item && item->Type == RIT_FIELD;
  // Without a usable address the commands keep their previous arguments, which is why the actions
  // are also hidden below.
  if (valid && !field) {
    SetCommandArgs(kViewData, CommandAddressText(address));
    SetCommandArgs(kViewSource, CommandAddressText(code));
    SetCommandArgs(kViewDisassembly, CommandAddressText(code));
  }
  // The source action asks for more than the other two: a code address other than 0 that has a
  // source location.
  if (QAction* source = GetCommandAction(kViewSource))
    source->setVisible(valid && !field && code != 0 && ElfApi::HasSrcLoc(U32(code)));
  for (int command : {kViewData, kViewDisassembly})
    if (QAction* action = GetCommandAction(command))
      action->setVisible(valid && !field);
  // The base class goes first so that the check marks set below for a field have the last word.
  CModelViewWindow::UpdateActions();
  // Fields share one format: the window's actions show it while one is current.
  if (field) {
    const U32 format = m_model->GetFieldDisplayFormat();
    const struct {
      U32 format;
      QAction* action;
    } formats[] = {{DISPLAY_FORMAT_AUTO, actionWinSetDisplayFormatAuto},
                   {DISPLAY_FORMAT_BINARY, actionWinSetDisplayFormatBinary},
                   {DISPLAY_FORMAT_DEC, actionWinSetDisplayFormatDec},
                   {DISPLAY_FORMAT_HEX, actionWinSetDisplayFormatHex},
                   {DISPLAY_FORMAT_CHAR, actionWinSetDisplayFormatChar}};
    // A format outside the table leaves each of these actions unchecked.
    for (const auto& f : formats)
      if (f.action)
        f.action->setChecked(f.format == format);
  }
}

void CRegisterWindow::OnItemClicked(const QModelIndex&)
{
  UpdateActions();
}

void CRegisterWindow::OnItemExpanded(const QModelIndex& index)
{
  CModelViewWindow::OnItemExpanded(index);
  const QModelIndex modelIndex = MapToSource(index);
  const CRegisterItem* item = CRegistersDataModel::ItemOf(modelIndex);
  // Only the children of a register, its fields, need their state reset; expanding groups or
  // peripherals stops here.
  if (!item || item->Type != RIT_REGISTER)
    return;
  // The rows are counted in the proxy, so fields hidden by the filter are not touched.
  const QAbstractItemModel* proxy = index.model();
  for (int row = 0; row < proxy->rowCount(index); ++row) {
    const QModelIndex child = MapToSource(proxy->index(row, 0, index));
    if (child.isValid())
      m_model->setData(child, kNoStateColour, kItemValueStateRole);
  }
}

void CRegisterWindow::OnDisplayFormatChanged(int format)
{
  // Fields share one format kept in the model, while other items use the window's own. Changing
  // the format on one field therefore changes it for all fields and leaves the registers alone.
  const CRegisterItem* item = GetCurrentItem();
  if (item && item->Type == RIT_FIELD)
    m_model->SetFieldDisplayFormat(U32(format));
  else
    m_DisplayFormat = U8(format);
  // Runs after the format is stored, because it reads the field format back to set the check
  // marks.
  UpdateActions();
  if (GetView())
    GetView()->viewport()->update();
}

// ---- Context menu ----

void CRegisterWindow::OnContextMenuRequested(QPoint pos)
{
  if (!GetView() || !GetModel() || IsEmpty())
    return;
  auto* menu = new CPopupMenu(this);
  const QModelIndex current = GetCurrentIndex(-1);
  if (current.isValid()) {
    const CRegisterItem* item = GetCurrentItem();
    if (item) {
      // Brings the arguments and visibility of the view commands in line with the current item
      // before they enter the menu.
      UpdateActions();
      for (int command : {kViewSource, kViewDisassembly, kViewData})
        if (QAction* action = GetCommandAction(command))
          menu->addAction(action);
    }
    if (!menu->isEmpty())
      menu->addSeparator();
    menu->addAction(actionRefreshItem);
    menu->addSeparator();
    AddDisplayAllAsMenu(pos, menu);
    // For a field the last entry but one is disabled, for example index 4 of 6. This relies on the
    // order in which AddDisplayAllAsMenu appends its entries, so nothing may be added between that
    // call and this one.
    const QList<QAction*> entries = menu->actions();
    if (item && item->Type == RIT_FIELD && entries.size() > 1)
      entries.at(entries.size() - 2)->setEnabled(false);
  } else {
    CWindow::AddDisplayAllAsMenu(pos, menu);
  }
  menu->addSeparator();
  AddExpandCollapseActions(menu);
  menu->addSeparator();
  menu->addAction(actionRegShowFilterDialog);
  if (!menu->isEmpty()) {
    CPopupMenu::InitIcons();
    // The position is relative to the viewport, not to the window, and is mapped from there to the
    // screen.
    menu->Exec(GetView()->viewport()->mapToGlobal(pos));
  }
  // The menu is a child of the window; without this, each request would leave one more menu alive
  // until the window goes.
  delete menu;
}

// ---- Filter ----

void CRegisterWindow::OnActionFilterDialogTriggered()
{
  auto* dialog = new CRegisterFilterDialog(this);
  dialog->SetProxyModel(m_proxy);
  if (dialog->exec() == QDialog::Accepted) {
    emit ContentChanged();
    ExpandFirstRows();
  }
  // Sent after a cancelled dialog too; an accepted one sends it twice, before and after the first
  // rows are opened.
  emit ContentChanged();
  delete dialog;
}

void CRegisterWindow::OnFilterSettingsChanged()
{
  emit ContentChanged();
  // Comes after the signal, since the first rows to open are those the new filter lets through.
  ExpandFirstRows();
}

// ---- User file ----

QList<int> CRegisterWindow::GetUserSettings() const
{
  // An id listed here needs its case in each of the setting methods below; ids and names they do
  // not know go to the base class.
  return CModelViewWindow::GetUserSettings() << WUS_FILTERED_ITEMS;
}

int CRegisterWindow::GetUserSetting(const QString& name) const
{
  if (name == QLatin1String(kFilteredItems))
    return WUS_FILTERED_ITEMS;
  return CModelViewWindow::GetUserSetting(name);
}

QString CRegisterWindow::GetUserSettingName(int id) const
{
  if (id == WUS_FILTERED_ITEMS)
    return QLatin1String(kFilteredItems);
  return CModelViewWindow::GetUserSettingName(id);
}

QString CRegisterWindow::GetUserSettingValueStr(int id) const
{
  if (id == WUS_FILTERED_ITEMS)
    return m_proxy->GetFilteredItemsText();
  return CModelViewWindow::GetUserSettingValueStr(id);
}

bool CRegisterWindow::IsUserSettingFromFile(int id) const
{
  // The setting counts as coming from the file when the session is barred from saving the selected
  // registers.
  if (id == WUS_FILTERED_ITEMS)
    return IsSessionSaveDisabled(DISABLE_SAVE_SELECTED_REGS);
  return CModelViewWindow::IsUserSettingFromFile(id);
}

bool CRegisterWindow::SetUserSetting(const QString& name, const QString& value)
{
  if (name != QLatin1String(kFilteredItems))
    return CModelViewWindow::SetUserSetting(name, value);
  // Takes the text form that GetFilteredItemsText produces, so a saved setting can be read back.
  m_proxy->SetFilteredItemsText(value);
  emit ContentChanged();
  ExpandFirstRows();
  // True says that the name was recognized, not that the text was a usable filter.
  return true;
}
