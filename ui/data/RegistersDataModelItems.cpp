// The register tree as the register window's view sees it: four columns
// (name, value, address, description), value texts with flags, digit
// groups and enumerated names, icons, editable values and their writes.
#include "ui/data/RegistersDataModel.h"

#include "core/BaseTypes.h"
#include "core/NumberText.h"
#include "core/ValueText.h"
#include "core/ui/Icons.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "plugins/include/CorePluginApi.h"
#include "ui/framework/ModelViewWindow.h"

#include <QIcon>

#include <cstring>

namespace {

// Column numbers 0 to 3 are shared with the switch in GetItemText and the bound in headerData, so
// adding or moving a column means changing these places together.
const char* const kHeaders[] = {"Name", "Value", "Address", "Description"};
const QChar kDigitGroupSeparator(0x2008);

// Stands in for a value that cannot be shown: dashes while a device is connected, an empty text
// otherwise.
QString NotRead()
{
  return CDevice::Instance()->Connected.load() ? QStringLiteral("--------") : QString();
}

// Nonzero means the description declares that reading has a side effect, such as clearing the
// bits. Types other than registers and fields answer 0.
U32 ReadActionOf(const CRegisterItem* item)
{
  if (item->Type == RIT_REGISTER)
    return static_cast<const CRegister*>(item)->ReadAction;
  if (item->Type == RIT_FIELD)
    return static_cast<const CRegisterField*>(item)->ReadAction;
  return 0;
}

QString CpuModeText()
{
  // The plugin interface is a table of function pointers, so the table and both entries are tested
  // before a call. If one is missing, or the mode cannot be read, the text is empty.
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  if (!api || !api->GetCPUMode || !api->GetCPUModeText)
    return QString();
  U32 mode = 0;
  if (api->GetCPUMode(&mode) < 0)
    return QString();
  char text[64] = {};
  api->GetCPUModeText(mode, text, sizeof text);
  text[sizeof text - 1] = '\0';
  return QString::fromLatin1(text);
}

}  // namespace

QVariant CRegistersDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < 4)
    return QString::fromLatin1(kHeaders[section]);
  return CTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags CRegistersDataModel::flags(const QModelIndex& index) const
{
  Qt::ItemFlags base = CTableModel::flags(index);
  const CRegisterItem* item = ItemOf(index);
  // Editing is offered in the value column alone, and for items with write access. Other cells
  // keep the flags the base class answers.
  if (item && index.column() == 1 && (item->Access == AT_WRITE_ONLY || item->Access == AT_READ_WRITE) &&
      !(int(base) & 0x408))
    base |= Qt::ItemIsEditable;
  return base;
}

QString CRegistersDataModel::GetNameText(const CRegisterItem* item)
{
  if (item->Type == RIT_REGISTER && !static_cast<const CRegister*>(item)->DisplayName.isEmpty())
    return static_cast<const CRegister*>(item)->DisplayName;
  return item->Name;
}

QString CRegistersDataModel::GetAddressText(const CRegisterItem* item)
{
  // An item without an address leaves valid false and gets an empty cell instead of a misleading
  // address 0.
  bool valid = false;
  const U64 address = GetItemAddress(item, &valid);
  return valid ? FormatHex(address, 8, false, true) : QString();
}

QString CRegistersDataModel::GetValueText(const QModelIndex& index, bool extras) const
{
  const CRegisterItem* item = ItemOf(index);
  if (!item)
    return QString();
  if (item->Type == RIT_GROUP && static_cast<const CRegisterGroup*>(item)->CpuModeDependent)
    return CpuModeText();
  if (item->Type != RIT_REGISTER && item->Type != RIT_FIELD)
    return QString();
  // An item whose read has a side effect shows the placeholder, even if a value for it is cached.
  if (ReadActionOf(item) != 0)
    return NotRead();
  bool valid = false;
  const bool field = item->Type == RIT_FIELD;
  const U64 value =
    field ? GetFieldValue(static_cast<const CRegisterField*>(item), &valid) : GetItemValue(item, &valid);
  if (!valid)
    return NotRead();
  int base = 16;
  if (field) {
    // Fields share one display format held by the model, while a register's format is asked of the
    // owning window row by row. A format of 0 means hexadecimal in both cases.
    base = int(m_FieldDisplayFormat);
  } else if (const CModelViewWindow* window = GetOwner()) {
    base = window->GetItemDisplayFormat(index);
    if (base == 0)
      base = 16;
  }
  if (base == 0)
    base = 16;
  const U32 width = field ? static_cast<const CRegisterField*>(item)->BitWidth
                          : U32(static_cast<const CRegister*>(item)->Size & 0xFF);
  // Hexadecimal digits are rounded up: a 10-bit field gives (10 + 3) / 4 = 3 digits, and 10 digits
  // in binary. Other bases pass 0, as they have no fixed width here.
  const int digits = base == 16 ? int((width + 3) / 4) : base == 2 ? int(width) : 0;
  U64 data = value;
  QString text = FormatValue(&data, int(item->ValueType), base, digits, false, false);
  // Flag letters go to registers without a memory address; UnderPeripheralItem answers true as
  // soon as an address is found.
  if (extras && !field && !UnderPeripheralItem(item)) {
    const QString flags = GetFlagsText(static_cast<const CRegister*>(item));
    if (!flags.isEmpty())
      text += QStringLiteral(" (") + flags + QLatin1Char(')');
  }
  if (field && base == 2) {
    // Working from the right keeps the positions still to come valid after an insertion. A text of
    // 14 characters gets separators at 10 and then at 6.
    for (int at = text.size() - 4; at >= 6; at -= 4)
      text.insert(at, kDigitGroupSeparator);
  }
  if (field) {
    const auto* f = static_cast<const CRegisterField*>(item);
    // The lookup uses the raw number, so the name replaces the finished text in whichever base it
    // was formatted. An entry without a name leaves the number standing.
    const auto it = f->EnumeratedValues.find(value);
    if (it != f->EnumeratedValues.end() && !it->Name.isEmpty())
      text = it->Name;
  }
  return text;
}

bool CRegistersDataModel::UnderPeripheralItem(const CRegisterItem* item)
{
  bool valid = false;
  GetItemAddress(item, &valid);
  return valid;
}

QString CRegistersDataModel::GetItemText(const QModelIndex& index) const
{
  const CRegisterItem* item = ItemOf(index);
  if (!item)
    return QString();
  switch (index.column()) {
  case 0:
    return GetNameText(item);
  case 1:
    // Extras are on for display; the edit role passes false, so the flag letters do not end up in
    // the editor.
    return GetValueText(index, true);
  case 2:
    return GetAddressText(item);
  case 3:
    return item->Description;
  default:
    return QString();
  }
}

QIcon CRegistersDataModel::GetItemIcon(U32 type)
{
  // Function-local statics load the icons at the first call. At namespace scope they would be
  // created before the application object, which Qt needs for pixmaps.
  static const QIcon cpu = GetIcon(QStringLiteral("cpu2.png"));
  static const QIcon folder = GetIcon(QStringLiteral("folder-small-horizontal.png"));
  static const QIcon flag = GetIcon(QStringLiteral("flag-small.png"));
  static const QIcon memory = GetIcon(QStringLiteral("memory2.png"));
  static const QIcon none;
  switch (type) {
  case RIT_CPU:
  case RIT_GROUP:
    return cpu;
  case RIT_SUBGROUP:
  case RIT_PERIPHERAL_GROUP:
    return folder;
  case RIT_FIELD:
    return flag;
  case RIT_PERIPHERALS:
  case RIT_PERIPHERAL:
    return memory;
  default:
    return none;
  }
}

QVariant CRegistersDataModel::data(const QModelIndex& index, int role) const
{
  const CRegisterItem* item = ItemOf(index);
  switch (role) {
  case Qt::DisplayRole:
    return GetItemText(index);
  case Qt::DecorationRole:
    return item && index.column() == 0 ? QVariant(GetItemIcon(item->Type)) : QVariant();
  case Qt::EditRole:
    if (!item)
      return QVariant();
    if (index.column() == 0)
      return GetNameText(item);
    if (index.column() == 1)
      return CleanValueText(GetValueText(index, false));
    return QString();
  case ITEM_ROLE_VALUE: {
    bool valid = false;
    if (!item)
      return QVariant::fromValue<U64>(0);
    // A missing value is answered as 0, so a caller of this role cannot tell an unread register
    // from one that holds 0.
    const U64 value = item->Type == RIT_FIELD ? GetFieldValue(static_cast<const CRegisterField*>(item), &valid)
                      : item->Type == RIT_REGISTER ? GetItemValue(item, &valid)
                                                   : 0;
    return QVariant::fromValue<U64>(valid ? value : 0);
  }
  case ITEM_ROLE_TOOLTIP_TITLE:
    return 0;
  case kRoleItemType:
    return item ? int(item->Type) : 0;
  case kRoleFilterText:
    // The CPU group and the root of the memory-mapped registers are both named "Peripherals"; the
    // longer text lets the filter tell them apart.
    if (item && index.column() == 0)
      return item->Type == RIT_GROUP && item->Name == QLatin1String("Peripherals") ? QStringLiteral("Peripherals (CPU)")
                                                                                    : GetNameText(item);
    return GetItemText(index);
  default:
    return CTableModel::data(index, role);
  }
}

bool CRegistersDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  // The item of the index given: the view's current item may have moved on
  // before the open editor commits.
  const CRegisterItem* item = ItemOf(index);
  if (!GetOwner())
    return false;
  if (role != Qt::EditRole || !item)
    return CTableModel::setData(index, value, role);
  // Spaces are dropped before parsing, so "1010 0101" reaches the parser as 10100101.
  const QString text = value.toString().remove(QLatin1Char(' '));
  U64 number = 0;
  if (item->ValueType == BASE_TYPE_UINT) {
    // The text is parsed in the base the cell is shown in. Text that does not parse goes to the
    // base class, and no register write is started here.
    int base = GetOwner() ? GetOwner()->GetItemDisplayFormat(index) : 16;
    if (item->Type == RIT_FIELD)
      base = int(m_FieldDisplayFormat);
    if (!ParseValueText(text, &number, base == 0 ? 16 : base))
      return CTableModel::setData(index, value, role);
  } else if (item->ValueType == BASE_TYPE_FLOAT) {
    bool ok = false;
    const float f = text.toFloat(&ok);
    if (!ok)
      return CTableModel::setData(index, value, role);
    // The register takes the bit pattern of the float, not its rounded number: 1.0 is written as
    // 0x3F800000.
    U32 bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    number = bits;
  } else {
    return CTableModel::setData(index, value, role);
  }
  // A field has no storage of its own, so its edit becomes a write of the parent register.
  const CRegisterItem* reg = item->Type == RIT_FIELD ? item->Parent : item;
  if (!reg || reg->Type != RIT_REGISTER)
    return true;
  bool valid = false;
  const U64 current = GetItemValue(reg, &valid);
  if (item->Type == RIT_FIELD) {
    const auto* field = static_cast<const CRegisterField*>(item);
    // The number is passed unshifted, together with the mask and offset that place it. For a field
    // in bits 4 to 7 that is mask 0xF0 and offset 4, and the register's current value supplies the
    // other bits.
    WriteItemValue(IndexOf(reg), number, field->Mask, field->BitOffset, valid ? current : 0, field);
  } else {
    WriteItemValue(IndexOf(reg), number, ~U64(0), 0, valid ? current : 0);
  }
  return true;
}
