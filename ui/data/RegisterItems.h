// The records of the register tree: groups, peripherals, registers, bit
// fields and address blocks, read from register description files. Every
// item owns its children; registers and fields carry how they may be
// written and what reading them does to the target.
#pragma once

#include "core/EnumTable.h"
#include "core/Types.h"

#include <QList>
#include <QMap>
#include <QString>

enum REGISTER_ITEM_TYPES : U32 {
  RIT_CPU = 1,
  RIT_GROUP = 2,
  RIT_SUBGROUP = 3,
  RIT_REGISTER = 5,
  RIT_FIELD = 6,
  RIT_PERIPHERALS = 7,
  RIT_PERIPHERAL_GROUP = 8,
  RIT_PERIPHERAL = 9,
  RIT_ADDRESS_BLOCK = 10,
  RIT_DEVICE = 11,
};

// Value types, as the toolkit numbers them.
constexpr U32 kRegisterUIntType = 3;
constexpr U32 kRegisterFloatType = 135;

struct WRITE_CONSTRAINT {
  U8 WriteAsRead = 0;
  U8 UseEnumeratedValues = 0;
  U64 Minimum = 0;
  U64 Maximum = 0xFFFFFFFF;
};

struct CEnumeratedValue {
  U64 Value = 0;
  QString Name;
  QString Description;
};

class CRegisterItem {
public:
  explicit CRegisterItem(U32 type) : Type(type) {}
  virtual ~CRegisterItem();
  CRegisterItem(const CRegisterItem&) = delete;
  CRegisterItem& operator=(const CRegisterItem&) = delete;

  // A deep copy: children included, parent links set within the copy.
  virtual CRegisterItem* Clone() const = 0;
  void DeleteChildren();
  void AppendChild(CRegisterItem* child);

  U32 Type;
  QString Name;
  QString Description;
  U32 ValueType = kRegisterUIntType;
  U32 Access = AT_READ_WRITE;  // ACCESS_TYPES
  U16 Row = 0;
  CRegisterItem* Parent = nullptr;
  QList<CRegisterItem*> Children;

protected:
  void CopyCommonTo(CRegisterItem* copy) const;
};

// Groups, roots and folders, and the properties their registers inherit.
class CRegisterGroup : public CRegisterItem {
public:
  // Size defaults to the core register size in bits.
  explicit CRegisterGroup(U32 type);
  CRegisterItem* Clone() const override;

  U64 ResetValue = 0;
  U64 ResetMask = 0xFFFFFFFF;
  U64 Size = 0;
  U8 CpuModeDependent = 0;

protected:
  void CopyGroupTo(CRegisterGroup* copy) const;
};

class CAddressBlock : public CRegisterItem {
public:
  CAddressBlock() : CRegisterItem(RIT_ADDRESS_BLOCK) {}
  CRegisterItem* Clone() const override;

  QString Usage;
  U64 Offset = 0;
  U64 Size = 0;
};

class CPeripheral : public CRegisterGroup {
public:
  // Plain: size 0.
  CPeripheral();
  // From the device defaults: their common part and properties.
  explicit CPeripheral(const CRegisterGroup& device);
  ~CPeripheral() override;
  CRegisterItem* Clone() const override;

  QString GroupName;
  U64 BaseAddress = 0;
  QList<CAddressBlock*> AddressBlocks;
};

class CRegister : public CRegisterGroup {
public:
  CRegister() : CRegisterGroup(RIT_REGISTER) {}
  // A new register of a container: its name, description, value type,
  // access and reset and size properties.
  explicit CRegister(const CRegisterItem& container);
  CRegisterItem* Clone() const override;

  QString DisplayName;
  QString GroupName;
  QString AliasName;
  QString Id;
  U64 AddressOffset = 0;
  U32 RegIdx = 0;
  U64 UsedBitsMask = 0;
  U8 UsedBitsWidth = 0;
  U8 UsedBitsOffset = 0;
  WRITE_CONSTRAINT WriteConstraint;
  U32 ModifiedWriteValues = 0;
  U32 ReadAction = 0;
};

class CRegisterField : public CRegisterItem {
public:
  CRegisterField() : CRegisterItem(RIT_FIELD) {}
  // A new field of a register: its access and write and read properties.
  explicit CRegisterField(const CRegister& reg);
  CRegisterItem* Clone() const override;

  U64 Mask = 0;
  U8 BitWidth = 0;
  U8 BitOffset = 0;
  QMap<U64, CEnumeratedValue> EnumeratedValues;
  WRITE_CONSTRAINT WriteConstraint;
  U32 ModifiedWriteValues = 0;
  U32 ReadAction = 0;
};

// The core register size in bits; 32 without a core plug-in.
U64 GetCoreRegisterBits();
// All ones over width bits from offset; nothing for a width above 64.
U64 MakeBitMask(U32 width, U32 offset);
