/*
 * Builds, copies and deletes the tree of register records. Parents own their children through raw
 * pointers, and AppendChild is the step that ties a child to its parent and gives it its row. Each
 * Clone creates an object of its own class, leaves the shared part to CopyCommonTo or CopyGroupTo
 * and then copies its own members, so a member added to a class must be added to its copying code
 * too.
 */
#include "ui/data/RegisterItems.h"

#include "device/CoreModule.h"

CRegisterItem::~CRegisterItem()
{
  DeleteChildren();
}

// Each child's destructor deletes its own children in turn. The list is emptied afterwards so that
// no dangling pointers stay in it.
void CRegisterItem::DeleteChildren()
{
  qDeleteAll(Children);
  Children.clear();
}

// Takes over ownership of the child. Its row is its position, 0 for the first; Row has 16 bits and
// so holds positions up to 65,535.
void CRegisterItem::AppendChild(CRegisterItem* child)
{
  child->Parent = this;
  child->Row = static_cast<U16>(Children.size());
  Children.append(child);
}

void CRegisterItem::CopyCommonTo(CRegisterItem* copy) const
{
  copy->Name = Name;
  copy->Description = Description;
  copy->ValueType = ValueType;
  copy->Access = Access;
  copy->Row = Row;
  // Each child clones itself by its real type and is linked to the copy. The copy's own Parent
  // stays null until it is appended somewhere.
  for (const CRegisterItem* child : Children)
    copy->AppendChild(child->Clone());
}

CRegisterGroup::CRegisterGroup(U32 type) : CRegisterItem(type), Size(GetCoreRegisterBits()) {}

void CRegisterGroup::CopyGroupTo(CRegisterGroup* copy) const
{
  CopyCommonTo(copy);
  copy->ResetValue = ResetValue;
  copy->ResetMask = ResetMask;
  copy->Size = Size;
  copy->CpuModeDependent = CpuModeDependent;
}

CRegisterItem* CRegisterGroup::Clone() const
{
  // Type is passed on because groups, roots and folders share this class.
  auto* copy = new CRegisterGroup(Type);
  CopyGroupTo(copy);
  return copy;
}

CRegisterItem* CAddressBlock::Clone() const
{
  auto* copy = new CAddressBlock;
  CopyCommonTo(copy);
  copy->Usage = Usage;
  copy->Offset = Offset;
  copy->Size = Size;
  return copy;
}

CPeripheral::CPeripheral() : CRegisterGroup(RIT_PERIPHERAL)
{
  // Undoes the core register size set by the base constructor.
  Size = 0;
}

CPeripheral::CPeripheral(const CRegisterGroup& device) : CRegisterGroup(RIT_PERIPHERAL)
{
  Name = device.Name;
  Description = device.Description;
  ValueType = device.ValueType;
  Access = device.Access;
  ResetValue = device.ResetValue;
  ResetMask = device.ResetMask;
  Size = device.Size != 0 ? device.Size : GetCoreRegisterBits();
  CpuModeDependent = device.CpuModeDependent;
}

CPeripheral::~CPeripheral()
{
  // Address blocks are kept outside Children, so the base destructor would not delete them.
  qDeleteAll(AddressBlocks);
}

CRegisterItem* CPeripheral::Clone() const
{
  auto* copy = new CPeripheral;
  CopyGroupTo(copy);
  copy->GroupName = GroupName;
  copy->BaseAddress = BaseAddress;
  for (const CAddressBlock* block : AddressBlocks) {
    auto* own = static_cast<CAddressBlock*>(block->Clone());
    // Set by hand, as the blocks do not go through AppendChild.
    own->Parent = copy;
    copy->AddressBlocks.append(own);
  }
  return copy;
}

CRegister::CRegister(const CRegisterItem& container) : CRegisterGroup(RIT_REGISTER)
{
  Name = container.Name;
  Description = container.Description;
  ValueType = container.ValueType;
  Access = container.Access;
  // A container that is not a group has no reset or size values to give; the defaults then stay,
  // with the core register size.
  if (const auto* group = dynamic_cast<const CRegisterGroup*>(&container)) {
    ResetValue = group->ResetValue;
    ResetMask = group->ResetMask;
    Size = group->Size != 0 ? group->Size : GetCoreRegisterBits();
  }
}

CRegisterItem* CRegister::Clone() const
{
  auto* copy = new CRegister;
  CopyGroupTo(copy);
  copy->DisplayName = DisplayName;
  copy->GroupName = GroupName;
  copy->AliasName = AliasName;
  copy->Id = Id;
  copy->AddressOffset = AddressOffset;
  copy->RegIdx = RegIdx;
  copy->UsedBitsMask = UsedBitsMask;
  copy->UsedBitsWidth = UsedBitsWidth;
  copy->UsedBitsOffset = UsedBitsOffset;
  copy->WriteConstraint = WriteConstraint;
  copy->ModifiedWriteValues = ModifiedWriteValues;
  copy->ReadAction = ReadAction;
  return copy;
}

CRegisterField::CRegisterField(const CRegister& reg) : CRegisterItem(RIT_FIELD)
{
  Access = reg.Access;
  WriteConstraint = reg.WriteConstraint;
  ModifiedWriteValues = reg.ModifiedWriteValues;
  ReadAction = reg.ReadAction;
}

CRegisterItem* CRegisterField::Clone() const
{
  auto* copy = new CRegisterField;
  CopyCommonTo(copy);
  copy->Mask = Mask;
  copy->BitWidth = BitWidth;
  copy->BitOffset = BitOffset;
  copy->EnumeratedValues = EnumeratedValues;
  copy->WriteConstraint = WriteConstraint;
  copy->ModifiedWriteValues = ModifiedWriteValues;
  copy->ReadAction = ReadAction;
  return copy;
}

U64 GetCoreRegisterBits()
{
  const U32 bytes = Core::GetStaticInfo().regSize;
  // A regSize of 4 bytes gives 32 bits.
  return bytes != 0 ? U64(bytes) * 8 : 32;
}

U64 MakeBitMask(U32 width, U32 offset)
{
  if (width > 64 || offset > 64)
    return 0;
  // For width 3 at offset 4, all ones shifted right by 61 leave 7, and 7 shifted left by 4 is
  // 0x70. The % 64 keeps the shift counts below 64, as a shift by the full width is undefined. For
  // width 0 that leaves all ones, so the last term clears them.
  return (~U64(0) >> ((64 - width) % 64)) << (offset % 64) & (width == 0 ? 0 : ~U64(0));
}
