// Reading register description files into the register tree: CPU register
// sets (root "cpu") with their groups of core registers and, in their last
// group, system peripherals; peripheral files (root "device") with
// peripherals, derived peripherals, clusters, register and field arrays,
// enumerated values and write properties.
#include "ui/data/RegistersDataModel.h"

#include "core/ErrorTable.h"
#include "core/MessageOutput.h"
#include "core/StringHash.h"
#include "core/XmlDocument.h"
#include "ui/data/RegisterDescCheck.h"
#include "ui/data/RegisterDescText.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>

namespace {

// QFileInfo answers size 0 for a file that does not exist, so this bound also makes both loaders
// skip missing files without a message.
constexpr qint64 kMinFileSize = 10;
// The caps bound how many items one dim element can create, since a description file may state a
// huge count. Elements beyond the cap are left out.
constexpr int kMaxRegisterElements = 100;
constexpr int kMaxFieldElements = 32;
constexpr U64 kMaxDimIncrement = 1024;
// A file that lacks an element everywhere names a few places, not thousands.
constexpr int kMaxMissingReports = 10;

QString Text(const CXmlNode& element, const char* child)
{
  return CollapseBlanks(element.FindChild(child, false).GetText());
}

// The child's number into *target; false, target unchanged, when the child
// is missing or empty; a text that is no number sets 0.
bool ReadNumber(const CXmlNode& element, const char* child, U64* target)
{
  const CXmlNode node = element.FindChild(child, false);
  const QString text = node.GetText().trimmed();
  if (node.IsNull() || text.isEmpty())
    return false;
  U64 value = 0;
  const bool ok = ReadDescNumber(text, &value);
  *target = value;
  return ok;
}

// False covers both a missing element and a text that is no flag, so callers that need the flag
// set test the result and the value.
bool ReadFlag(const CXmlNode& element, const char* child, U64* value)
{
  const CXmlNode node = element.FindChild(child, false);
  return !node.IsNull() && ReadDescFlag(node.GetText().trimmed(), value);
}

bool IsNamed(const CXmlNode& element, const char* name)
{
  return !element.IsNull() && element.GetName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Elements that are missing, and access or type words that are not known, leave the item as it is.
// That is how defaults from the container, or from the peripheral an item was cloned from,
// survive. Access words are compared in lower case, type words exactly as written.
void ReadItemCommon(CRegisterItem* item, const CXmlNode& element)
{
  if (!element.FindChild("name", false).IsNull())
    item->Name = Text(element, "name");
  if (!element.FindChild("description", false).IsNull())
    item->Description = Text(element, "description");
  const QString access = element.FindChild("access", false).GetText().trimmed().toLower();
  if (access == QLatin1String("read-write") || access == QLatin1String("rw"))
    item->Access = AT_READ_WRITE;
  else if (access == QLatin1String("read-only") || access == QLatin1String("ro"))
    item->Access = AT_READ_ONLY;
  else if (access == QLatin1String("write-only") || access == QLatin1String("wo"))
    item->Access = AT_WRITE_ONLY;
  const QString type = element.FindChild("type", false).GetText().trimmed();
  if (type == QLatin1String("float"))
    item->ValueType = kRegisterFloatType;
  else if (type == QLatin1String("uint"))
    item->ValueType = kRegisterUIntType;
}

// A missing element keeps the present action, but an element with an unknown word sets 0, no side
// effect. Nonzero codes make the value column show its placeholder.
void ReadReadAction(U32* readAction, const CXmlNode& element)
{
  const CXmlNode node = element.FindChild("readAction", false);
  if (node.IsNull())
    return;
  const QString word = node.GetText().trimmed().toLower();
  *readAction = word == QLatin1String("clear")            ? 2
                : word == QLatin1String("set")            ? 1
                : word == QLatin1String("modify")         ? 3
                : word == QLatin1String("modifyexternal") ? 4
                                                          : 0;
}

void ReadModifiedWriteValues(U32* mode, const CXmlNode& element)
{
  const CXmlNode node = element.FindChild("modifiedWriteValues", false);
  if (node.IsNull())
    return;
  // The position in this list is the stored mode: "onetoclear" gives 1, "set" gives 8. Reordering
  // the words would change the meaning of the modes.
  static const char* const kWords[] = {"modify",    "onetoclear", "onetoset", "onetotoggle", "zerotoclear",
                                       "zerotoset", "zerototoggle", "clear",  "set"};
  const QString word = node.GetText().trimmed().toLower();
  if (word.isEmpty()) {
    *mode = 0;
    return;
  }
  // An unknown word matches nothing and leaves the mode that was there before, unlike an empty
  // element, which sets 0.
  for (U32 i = 0; i < 9; ++i)
    if (word == QLatin1String(kWords[i]))
      *mode = i;
}

// The constraint is reset first, so it is not inherited: an element without writeConstraint ends
// up with the default one.
void ReadWriteConstraint(WRITE_CONSTRAINT* constraint, const CXmlNode& element)
{
  *constraint = WRITE_CONSTRAINT();
  const CXmlNode node = element.FindChild("writeConstraint", false);
  if (node.IsNull())
    return;
  U64 flag = 0;
  constraint->WriteAsRead = ReadFlag(node, "writeAsRead", &flag) && flag != 0;
  flag = 0;
  constraint->UseEnumeratedValues = ReadFlag(node, "useEnumeratedValues", &flag) && flag != 0;
  const CXmlNode range = node.FindChild("range", true);
  if (!range.IsNull()) {
    ReadNumber(range, "minimum", &constraint->Minimum);
    ReadNumber(range, "maximum", &constraint->Maximum);
  }
}

void SetFieldBits(CRegisterField* field, U64 offset, U64 width)
{
  // Offset and width are checked as 64-bit numbers before they are narrowed to 8 bits. This also
  // catches reversed ranges: msb 3 with lsb 7 gives a width that wraps around to a huge number,
  // and the field keeps its old bits.
  if (width > 64 || offset > 64)
    return;
  field->BitOffset = static_cast<U8>(offset);
  field->BitWidth = static_cast<U8>(width);
  field->Mask = MakeBitMask(static_cast<U32>(width), static_cast<U32>(offset));
}

// Three notations are tried in turn: bitOffset with bitWidth, lsb with msb, then bitRange. A pair
// counts when both of its numbers were read. Mask and width are cleared first, so a field without
// a usable notation covers no bits.
void ReadFieldBits(CRegisterField* field, const CXmlNode& element)
{
  field->Mask = 0;
  field->BitWidth = 0;
  U64 offset = 0;
  U64 width = 0;
  U64 lsb = 0;
  U64 msb = 0;
  const bool hasOffset = ReadNumber(element, "bitOffset", &offset);
  const bool hasWidth = ReadNumber(element, "bitWidth", &width);
  if (hasOffset && hasWidth) {
    SetFieldBits(field, offset, width);
    return;
  }
  const bool hasLsb = ReadNumber(element, "lsb", &lsb);
  const bool hasMsb = ReadNumber(element, "msb", &msb);
  if (hasLsb && hasMsb) {
    SetFieldBits(field, lsb, msb - lsb + 1);
    return;
  }
  QString range = Text(element, "bitRange");
  if (range.isEmpty())
    return;
  range.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
  const QStringList parts = range.split(QLatin1Char(':'));
  if (parts.size() < 2)
    return;
  const U64 high = parts[0].trimmed().toULongLong();
  const U64 low = parts[1].trimmed().toULongLong();
  // "[7:4]" splits into high 7 and low 4, which gives offset 4 and width 7 + 1 - 4 = 4.
  SetFieldBits(field, low, high + 1 - low);
}

void ReadEnumeratedValues(CRegisterField* field, const CXmlNode& element)
{
  // One enumeratedValues block is read per field. If it is missing, the search below starts from a
  // null node and the loop ends at once.
  const CXmlNode values = element.FindChild("enumeratedValues", false);
  for (CXmlNode node = values.FindChild("enumeratedValue", false); !node.IsNull();
       node = node.FindNextSibling("enumeratedValue", false)) {
    CEnumeratedValue value;
    // A value that is missing or no number is no entry: it would rename 0.
    if (!ReadNumber(node, "value", &value.Value))
      continue;
    value.Name = Text(node, "name");
    value.Description = SimplifyDescription(Text(node, "description"));
    field->EnumeratedValues.insert(value.Value, value);
  }
}

bool ReadField(CRegisterField* field, const CXmlNode& element)
{
  // The name is checked before the field is touched, because ReadFields walks over children of any
  // name and discards what is refused here.
  if (!IsNamed(element, "field"))
    return false;
  ReadItemCommon(field, element);
  ReadFieldBits(field, element);
  ReadEnumeratedValues(field, element);
  ReadWriteConstraint(&field->WriteConstraint, element);
  ReadReadAction(&field->ReadAction, element);
  ReadModifiedWriteValues(&field->ModifiedWriteValues, element);
  // Simplified last, after the raw text was taken from the element. An inherited description
  // passes through here as well.
  field->Description = SimplifyDescription(field->Description);
  return true;
}

// The elements of an array with their index texts, or the item alone.
template <class Item>
QList<Item*> ExpandDim(Item* item, const CXmlNode& element, int cap, QStringList* indexTexts)
{
  const CXmlNode dimNode = element.FindChild("dim", true);
  U64 dim = 0;
  U64 increment = 0;
  // Without a readable dim and an increment from 1 to kMaxDimIncrement the item is no array: it
  // comes back itself, and indexTexts stays empty.
  if (dimNode.IsNull() || !ReadDescNumber(dimNode.GetText().trimmed(), &dim) ||
      !ReadNumber(element, "dimIncrement", &increment) || increment < 1 || increment > kMaxDimIncrement)
    return {item};
  // A dim of 0 gives an empty list, and the template is still deleted, so the item then disappears
  // from the tree.
  const int count = static_cast<int>(std::min<U64>(dim, U64(cap)));
  const QStringList indices = ParseDimIndex(Text(element, "dimIndex"), count);
  QList<Item*> elements;
  for (int i = 0; i < count; ++i) {
    // When dimIndex names fewer elements than dim asks for, the rest are numbered by position:
    // with two texts given, the third element gets "2".
    const QString index = i < indices.size() ? indices[i] : QString::number(i);
    auto* copy = static_cast<Item*>(item->Clone());
    copy->Name.replace(QLatin1String("%s"), index);
    elements.append(copy);
    indexTexts->append(index);
  }
  // The template is gone after this, so callers may compare its address but must not read through
  // it. The clones were made while it existed, so their addresses differ from it; that is how
  // callers recognise an array of one element.
  delete item;
  return elements;
}

// The used bits span from the lowest to the highest bit that fields cover, gaps included: fields
// in bits 4 to 7 and 12 to 15 give offset 4 and width 12. A register without fields uses its full
// size, at most 64 bits.
void ComputeUsedBits(CRegister* reg)
{
  U32 lowest = 31;
  int highest = -1;
  for (const CRegisterItem* child : reg->Children) {
    if (child->Type != RIT_FIELD)
      continue;
    const auto* field = static_cast<const CRegisterField*>(child);
    lowest = std::min<U32>(lowest, field->BitOffset);
    highest = std::max<int>(highest, int(field->BitOffset) + int(field->BitWidth) - 1);
  }
  if (highest >= 0 && int(lowest) <= highest) {
    reg->UsedBitsOffset = static_cast<U8>(lowest);
    reg->UsedBitsWidth = static_cast<U8>(highest - int(lowest) + 1);
  } else {
    reg->UsedBitsOffset = 0;
    reg->UsedBitsWidth = static_cast<U8>(std::min<U64>(reg->Size, 64));
  }
  reg->UsedBitsMask = MakeBitMask(reg->UsedBitsWidth, reg->UsedBitsOffset);
}

void ReadFields(CRegister* reg, const CXmlNode& element)
{
  const CXmlNode fields = element.FindChild("fields", false);
  // Without a field element the register's children stay as they are; with one, they are replaced
  // as a whole.
  if (fields.FindChild("field", false).IsNull())
    return;
  reg->DeleteChildren();
  for (CXmlNode node = fields.FindChild(nullptr, false); !node.IsNull(); node = node.FindNextSibling(nullptr, false)) {
    // Built from the register, so the register's own properties have to be read before its fields.
    auto* field = new CRegisterField(*reg);
    if (!ReadField(field, node)) {
      delete field;
      continue;
    }
    // Width and offset are copied now because ExpandDim may delete the field.
    const U8 width = field->BitWidth;
    const U8 offset = field->BitOffset;
    U64 increment = 0;
    ReadNumber(node, "dimIncrement", &increment);
    QStringList indexTexts;
    const QList<CRegisterField*> elements = ExpandDim(field, node, kMaxFieldElements, &indexTexts);
    for (int i = 0; i < elements.size(); ++i) {
      CRegisterField* element = elements[i];
      // The second test catches an array of one element, which is a clone and not the template.
      // For a template at bit 4 with increment 8, the elements start at bits 4, 12 and 20.
      if (elements.size() > 1 || element != field) {
        // Spaced by the increment; the width stays the template's (a
        // narrower field does not take in the bits between elements).
        const U8 newOffset = static_cast<U8>(offset + U8(i) * U8(increment));
        // A template without usable bits takes the increment as its width, so its elements lie
        // next to each other.
        const U8 newWidth = width != 0 ? width : static_cast<U8>(increment);
        SetFieldBits(element, newOffset, newWidth);
      }
      reg->AppendChild(element);
    }
  }
}

// What a description lacks makes items vanish or sit at address 0: the
// console says which element is missing where, in which file.
void ReportMissingElements(const QString& path, const QStringList& missing)
{
  const QString start = QStringLiteral("Register description file ") + path + QStringLiteral(": required element ");
  for (int i = 0; i < missing.size() && i < kMaxMissingReports; ++i)
    LogError(start + missing[i]);
  // With 25 missing elements the console gets ten lines and then one that says 15 more are
  // missing.
  if (missing.size() > kMaxMissingReports)
    LogError(QStringLiteral("Register description file ") + path + QStringLiteral(": ") +
             QString::number(missing.size() - kMaxMissingReports) + QStringLiteral(" more required elements missing"));
}

QString Simplified(const QString& text)
{
  return SimplifyDescription(text);
}

// Items by name, the last of equal names, none without a name.
QList<CRegisterItem*> SortItemsByName(const QList<CRegisterItem*>& items)
{
  // The map supplies both the order and the removal of duplicates. QString compares character
  // codes, so upper case sorts before lower case and "GPIO10" before "GPIO2".
  QMap<QString, CRegisterItem*> byName;
  for (CRegisterItem* item : items)
    if (!item->Name.isEmpty())
      byName.insert(item->Name, item);
  return byName.values();
}

}  // namespace

// ---- Files ----

int CRegistersDataModel::GetLoadedFileKind(const QString& path) const
{
  // The key is the hash of the lower-case path, so lookups ignore case. The inserts in both
  // loaders must build the key the same way.
  return m_LoadedFiles.value(StringHash(path.toLower()), -1);
}

bool CRegistersDataModel::HasLoadedFileKind(int kind) const
{
  for (const int loaded : m_LoadedFiles)
    if (loaded == kind)
      return true;
  return false;
}

void CRegistersDataModel::LoadFiles(const QStringList& files)
{
  BeginReset();
  // Files can be added to the present tree only if each loaded one is still wanted. With nothing
  // loaded yet the test is true as well, and the files are simply added.
  const bool extend =
    std::all_of(m_Files.begin(), m_Files.end(), [&files](const QString& file) { return files.contains(file); });
  if (extend) {
    for (const QString& file : files) {
      if (m_Files.contains(file))
        continue;
      qDebug() << "Adding " + file + " to the register window";
      // Both loaders get the file and pick what they know by its root element. The CPU loader must
      // go first: it creates the "Peripherals" group under which the other one hangs the system
      // peripherals of the same file.
      LoadCpuFile(file);
      LoadPeripheralFile(file);
    }
  } else {
    RemoveAll();
    for (const QString& file : files) {
      LoadCpuFile(file);
      LoadPeripheralFile(file);
    }
  }
  // SetParentsAndRows numbers children but not the roots, and a CPU root put in front moves the
  // others down, so the roots are numbered here.
  for (int i = 0; i < m_TopLevel.size(); ++i)
    m_TopLevel[i]->Row = static_cast<U16>(i);
  m_Files = files;
  EndReset();
}

// Roots are shared between files: a second file of the same kind adds to the root found in the
// directory. A new root goes to the front or the end of the top level, which keeps the CPU
// registers first.
CRegisterGroup* CRegistersDataModel::FindOrMakeRoot(U32 type, const char* name, const char* description, bool front)
{
  if (auto* root = static_cast<CRegisterGroup*>(FindItem(type, QLatin1String(name))))
    return root;
  auto* root = new CRegisterGroup(type);
  root->Name = QLatin1String(name);
  root->Description = QLatin1String(description);
  AddToDirectory(root);
  front ? m_TopLevel.prepend(root) : m_TopLevel.append(root);
  return root;
}

void CRegistersDataModel::LoadCpuFile(const QString& path)
{
  if (QFileInfo(path).size() < kMinFileSize)
    return;
  CXmlDocument document;
  document.LoadFile(path.toLocal8Bit().constData());
  const CXmlNode root = document.GetDocumentNode().FindChild(nullptr, false);
  if (root.GetName().toLower() != QLatin1String("cpu")) {
    LogWarning(QStringLiteral("skipping ") + path + QStringLiteral(": not a CMSIS CPU register set description file"));
    return;
  }
  CRegisterGroup* cpu = FindOrMakeRoot(RIT_CPU, "CPU", "CPU registers", true);
  const CXmlNode groups = root.FindChild("groups", false);
  for (CXmlNode node = groups.FindChild("group", false); !node.IsNull();
       node = node.FindNextSibling("group", false)) {
    // Groups derived from another one are skipped; the peripheral loader handles derivation, this
    // one does not.
    if (!node.GetAttribute("derivedFrom").isNull())
      continue;
    auto* group = new CRegisterGroup(RIT_GROUP);
    // Properties come first, because the directory files the group under the name read here.
    ReadGroupProperties(group, node);
    AddToDirectory(group);
    cpu->AppendChild(group);
  }
  SetParentsAndRows(cpu);
  m_LoadedFiles.insert(StringHash(path.toLower()), 0);
}

void CRegistersDataModel::LoadPeripheralFile(const QString& path)
{
  if (QFileInfo(path).size() < kMinFileSize)
    return;
  CXmlDocument document;
  document.LoadFile(path.toLocal8Bit().constData());
  const CXmlNode root = document.GetDocumentNode().FindChild(nullptr, false);
  const QString rootName = root.GetName().toLower();
  const bool device = rootName == QLatin1String("device");
  if (!device && rootName != QLatin1String("cpu")) {
    char text[512];
    LogError(QString::fromUtf8(ERR_Format(89, text, sizeof text, path.toUtf8().constData())));
    return;
  }
  CRegisterItem* target = nullptr;
  CXmlNode peripherals;
  if (device) {
    // This item is not part of the visible tree. It holds the device-wide properties, and
    // peripherals without a base are built from it, so it must be read before them. The preset
    // name stays when the file gives none.
    auto* defaults = new CRegisterGroup(RIT_DEVICE);
    defaults->Name = QStringLiteral("device");
    ReadGroupProperties(defaults, root);
    if (m_Device) {
      // The old item leaves the directory before it is deleted, or lookups would still find it.
      RemoveFromDirectory(m_Device);
      delete m_Device;
    }
    m_Device = defaults;
    AddToDirectory(defaults);
    target = FindOrMakeRoot(RIT_PERIPHERALS, "Peripherals", "Memory-mapped registers", false);
    peripherals = root.FindChild("peripherals", false);
    ReportMissingElements(path, FindMissingDeviceElements(root));
  } else {
    // This is the group that LoadCpuFile made from the same kind of file. Without it there is no
    // place for the system peripherals, and the file is not recorded as loaded.
    target = FindItem(RIT_GROUP, QStringLiteral("Peripherals"));
    if (!target) {
      LogWarning(QStringLiteral("this SVD file does not seem to contain a CPU peripherals group"));
      return;
    }
    // The system peripherals are in the last group.
    const CXmlNode groups = root.FindChild("groups", false);
    CXmlNode last;
    for (CXmlNode node = groups.FindChild(nullptr, false); !node.IsNull(); node = node.FindNextSibling(nullptr, false))
      last = node;
    peripherals = last.FindChild("peripherals", false);
    ReportMissingElements(path, FindMissingPeripheralElements(peripherals));
  }
  // Bases first, then the derived ones, which may name any peripheral read
  // so far.
  for (int pass = 0; pass < 2; ++pass) {
    for (CXmlNode node = peripherals.FindChild("peripheral", false); !node.IsNull();
         node = node.FindNextSibling("peripheral", false)) {
      const QString base = node.GetAttribute("derivedFrom");
      // Pass 0 takes the peripherals without derivedFrom, pass 1 those with it. Pass 1 runs in
      // file order, so one derived peripheral can serve as base for a later one.
      if (base.isNull() != (pass == 0))
        continue;
      CPeripheral* peripheral = nullptr;
      if (pass == 0) {
        peripheral = device ? new CPeripheral(*m_Device) : new CPeripheral;
      } else {
        const CPeripheral* original = FindPeripheral(base);
        // A base that is not found drops the derived peripheral without a message.
        if (!original)
          continue;
        // The clone brings along what the original has, registers included, and ReadPeripheral
        // then overwrites just what the element states itself. It belongs to no folder until
        // AttachPeripheral appends it.
        peripheral = static_cast<CPeripheral*>(original->Clone());
        peripheral->Parent = nullptr;
      }
      if (!ReadPeripheral(peripheral, node)) {
        delete peripheral;
        continue;
      }
      // The loop runs over the list that values() returns, a copy, so entries can be removed from
      // the hash inside it. Only the directory entry goes here; the earlier item is not deleted.
      if (pass == 0) {
        // A later peripheral of the same name replaces the earlier's entry.
        for (CRegisterItem* same : m_Directory[RIT_PERIPHERAL].values(peripheral->Name))
          m_Directory[RIT_PERIPHERAL].remove(peripheral->Name, same);
      }
      AddToDirectory(peripheral);
      AttachPeripheral(peripheral, target);
    }
  }
  // Grouping moves and deletes children, so rows are set after it and not while peripherals are
  // attached.
  GroupPeripherals(target);
  SetParentsAndRows(target);
  m_LoadedFiles.insert(StringHash(path.toLower()), device ? 1 : 0);
}

// ---- Elements ----

void CRegistersDataModel::ReadGroupProperties(CRegisterGroup* item, const CXmlNode& element)
{
  // Access, size and reset value must be known before ReadRegisters runs, since the registers are
  // built from this item and take their defaults from it.
  ReadItemCommon(item, element);
  ReadNumber(element, "size", &item->Size);
  ReadNumber(element, "resetValue", &item->ResetValue);
  // Cleared before reading, so the mark applies only to an item whose own element sets it.
  item->CpuModeDependent = 0;
  U64 flag = 0;
  if (ReadFlag(element, "cpumodedependent", &flag))
    item->CpuModeDependent = flag != 0;
  ReadRegisters(item, element);
  item->Description = Simplified(item->Description);
}

void CRegistersDataModel::ReadRegisters(CRegisterGroup* item, const CXmlNode& element)
{
  const CXmlNode registers = element.FindChild("registers", false);
  // A missing registers element keeps the present children, which lets a derived peripheral use
  // the registers cloned from its base. If the element is there, it replaces them as a whole,
  // without merging.
  if (registers.IsNull())
    return;
  item->DeleteChildren();
  ReadRegisterList(item, 0, registers);
}

bool CRegistersDataModel::ReadPeripheral(CPeripheral* peripheral, const CXmlNode& element)
{
  if (!IsNamed(element, "peripheral"))
    return false;
  ReadGroupProperties(peripheral, element);
  if (!element.FindChild("groupName", false).IsNull())
    peripheral->GroupName = Text(element, "groupName");
  ReadNumber(element, "baseAddress", &peripheral->BaseAddress);
  // Address blocks follow the same rule as registers: a single block in the element replaces the
  // whole list, and none keeps the blocks that came with a clone.
  if (!element.FindChild("addressBlock", false).IsNull()) {
    qDeleteAll(peripheral->AddressBlocks);
    peripheral->AddressBlocks.clear();
    for (CXmlNode node = element.FindChild("addressBlock", false); !node.IsNull();
         node = node.FindNextSibling("addressBlock", false)) {
      auto* block = new CAddressBlock;
      block->Usage = Text(node, "usage");
      ReadNumber(node, "size", &block->Size);
      ReadNumber(node, "offset", &block->Offset);
      block->Parent = peripheral;
      peripheral->AddressBlocks.append(block);
    }
  }
  return true;
}

void CRegistersDataModel::ReadRegisterList(CRegisterGroup* container, U64 offset, const CXmlNode& parent)
{
  for (CXmlNode node = parent.FindChild("register", false); !node.IsNull();
       node = node.FindNextSibling("register", false)) {
    auto* reg = new CRegister(*container);
    if (!ReadRegister(reg, node)) {
      delete reg;
      continue;
    }
    // The offset of the enclosing clusters is added before the array is expanded, so the clones
    // carry it. A cluster at 0x100 with a register at 0x8, dim 3 and increment 4 gives 0x108,
    // 0x10C and 0x110.
    reg->AddressOffset += offset;
    QStringList indexTexts;
    const QList<CRegister*> elements = ExpandDim(reg, node, kMaxRegisterElements, &indexTexts);
    U64 increment = 0;
    ReadNumber(node, "dimIncrement", &increment);
    for (int i = 0; i < elements.size(); ++i) {
      CRegister* element = elements[i];
      if (elements.size() > 1 || element != reg) {
        element->AddressOffset += U64(i) * increment;
        // ExpandDim serves fields too and fills in the index in Name alone; a register's display
        // name gets the same index text here.
        element->DisplayName.replace(QLatin1String("%s"), indexTexts.value(i));
      }
      AddRegister(element, container);
    }
  }
  // Clusters come after the container's own registers, whatever their order in the file.
  ReadClusters(container, offset, parent);
}

void CRegistersDataModel::ReadClusters(CRegisterGroup* container, U64 offset, const CXmlNode& parent)
{
  for (CXmlNode node = parent.FindChild("cluster", false); !node.IsNull();
       node = node.FindNextSibling("cluster", false)) {
    // A cluster without an offset starts where its container does.
    U64 own = 0;
    ReadNumber(node, "addressOffset", &own);
    // Calls back into ReadRegisterList, which reads nested clusters in turn, so offsets add up:
    // 0x100 outside and 0x20 inside give 0x120. The registers land in the container itself, as a
    // cluster gets no item of its own. The sum is kept to 32 bits.
    ReadRegisterList(container, static_cast<U32>(own + offset), node);
  }
}

bool CRegistersDataModel::ReadRegister(CRegister* reg, const CXmlNode& element)
{
  if (!IsNamed(element, "register"))
    return false;
  ReadGroupProperties(reg, element);
  ReadWriteConstraint(&reg->WriteConstraint, element);
  ReadReadAction(&reg->ReadAction, element);
  ReadModifiedWriteValues(&reg->ModifiedWriteValues, element);
  if (!element.FindChild("displayName", false).IsNull())
    reg->DisplayName = Text(element, "displayName");
  if (!element.FindChild("groupName", false).IsNull())
    reg->GroupName = Text(element, "groupName");
  // Fields are built from the register as it stands now, so this follows the reading of its
  // access, read action and write properties.
  ReadFields(reg, element);
  ReadNumber(element, "addressOffset", &reg->AddressOffset);
  if (!element.FindChild("aliasName", false).IsNull())
    reg->AliasName = Text(element, "aliasName");
  const CXmlNode index = element.FindChild("index", false);
  if (!index.IsNull()) {
    U64 value = 0;
    // An index that cannot be read or does not fit in 32 bits becomes 0. Without an index element
    // RegIdx keeps the value the register was built with.
    reg->RegIdx = ReadDescFlag(index.GetText().trimmed(), &value) && value < 0x100000000ull ? U32(value) : 0;
  }
  if (!element.FindChild("id", false).IsNull())
    reg->Id = Text(element, "id");
  // Needs both the fields and the size, so it has to stay after them.
  ComputeUsedBits(reg);
  return true;
}

// ---- Arranging the tree ----

void CRegistersDataModel::AddRegister(CRegister* reg, CRegisterGroup* container)
{
  CRegisterItem* target = container;
  if (!reg->GroupName.isEmpty()) {
    // Registers with a group name go into a subgroup, which is made when its first register
    // arrives and found again by the later ones.
    target = FindSubGroup(container, reg->GroupName);
    if (!target) {
      auto* group = new CRegisterGroup(RIT_SUBGROUP);
      group->Name = reg->GroupName;
      container->AppendChild(group);
      target = group;
    }
  }
  AddToDirectory(reg);
  // Attached first: whether it is a core register depends on its place.
  target->AppendChild(reg);
  // The index map serves core registers alone, and several registers may share one index in it.
  // The last test keeps the same register from being entered twice.
  if ((target->Type == RIT_GROUP || target->Type == RIT_SUBGROUP) && IsCoreRegister(reg) &&
      !m_RegIndex.values(reg->RegIdx).contains(reg))
    m_RegIndex.insert(reg->RegIdx, reg);
}

CRegisterItem* CRegistersDataModel::FindSubGroup(CRegisterItem* container, const QString& name) const
{
  // Direct children are compared first, and deeper levels are searched only if none matches, so a
  // subgroup right under the container wins over a nested one of the same name.
  for (CRegisterItem* child : container->Children)
    if (child->Type == RIT_SUBGROUP && child->Name == name)
      return child;
  for (CRegisterItem* child : container->Children)
    if (CRegisterItem* found = FindSubGroup(child, name))
      return found;
  return nullptr;
}

void CRegistersDataModel::AttachPeripheral(CPeripheral* peripheral, CRegisterItem* target)
{
  CRegisterItem* folder = nullptr;
  for (CRegisterItem* item : m_Directory[RIT_PERIPHERAL_GROUP].values(peripheral->GroupName))
    if (item->Parent == target)
      folder = item;
  if (!folder) {
    // A peripheral without a group name gets a folder with an empty name here; GroupPeripherals
    // dissolves it later.
    folder = new CRegisterGroup(RIT_PERIPHERAL_GROUP);
    folder->Name = peripheral->GroupName;
    AddToDirectory(folder);
    target->AppendChild(folder);
  }
  folder->AppendChild(peripheral);
}

// Rebuilds the target's child list: folders by name first, then single peripherals by name. It
// also runs on a tree that earlier files have filled, so it must accept children that it sorted
// before.
void CRegistersDataModel::GroupPeripherals(CRegisterItem* target)
{
  QList<CRegisterItem*> singles;
  QList<CRegisterItem*> folders;
  QList<CRegisterItem*> dropped;
  for (CRegisterItem* child : target->Children) {
    if (child->Type == RIT_PERIPHERAL && !child->Name.isEmpty()) {
      singles.append(child);
    } else if (child->Type == RIT_PERIPHERAL_GROUP) {
      // A folder with one peripheral or without a name is dissolved. A folder "TIM" with TIM1 and
      // TIM2 stays, while "RTC" holding just RTC gives way to the peripheral itself.
      if (child->Children.size() == 1 || child->Name.isEmpty()) {
        singles.append(child->Children);
        // The peripherals now belong to singles. The list is emptied so that the folder does not
        // hold them when it is deleted below.
        child->Children.clear();
        RemoveFromDirectory(child);
        dropped.append(child);
      } else {
        folders.append(child);
      }
    } else {
      // A child that is neither a named peripheral nor a folder does not stay under the target; it
      // is deleted at the end.
      dropped.append(child);
    }
  }
  // Takes the items out of the tree without deleting them; the lists above now hold them.
  target->Children.clear();
  const QList<CRegisterItem*> sortedFolders = SortItemsByName(folders);
  const QList<CRegisterItem*> sortedSingles = SortItemsByName(singles);
  for (CRegisterItem* item : sortedFolders)
    target->AppendChild(item);
  for (CRegisterItem* item : sortedSingles)
    target->AppendChild(item);
  // What the sort left out (unnamed, or all but one of equal names) leaves
  // the tree: nothing may stay in the directory that no one owns.
  for (CRegisterItem* item : folders + singles)
    if (!sortedFolders.contains(item) && !sortedSingles.contains(item))
      dropped.append(item);
  // Deletion waits until the sorted lists are attached, and the directory entry goes first, so
  // that no lookup can reach a deleted item.
  for (CRegisterItem* item : dropped) {
    RemoveFromDirectory(item);
    delete item;
  }
}

// Renumbers the whole subtree after children were added, sorted or moved up from a folder. The row
// of the item passed in is left to the caller. Rows are stored in 16 bits, which limits one parent
// to 65536 distinct rows.
void CRegistersDataModel::SetParentsAndRows(CRegisterItem* item)
{
  for (int i = 0; i < item->Children.size(); ++i) {
    CRegisterItem* child = item->Children[i];
    child->Parent = item;
    child->Row = static_cast<U16>(i);
    SetParentsAndRows(child);
  }
}
