// The model behind a register window: a tree of register items read from
// register description files (CPU register sets and peripheral files),
// the values the window shows, read from the target or a call frame, and
// the writes of edited values through the target commands.
#pragma once

#include "ui/data/RegisterItems.h"
#include "ui/framework/TableModel.h"

#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QStringList>

// The item role of a row's text for the register filter.
constexpr int kRoleFilterText = 52;
// The item role of a row's item type; the filter dialog's list items keep
// their level in it too.
constexpr int kRoleItemType = 48;

class CRegisterWindow;
class CXmlNode;

class CRegistersDataModel : public CTableModel {
  Q_OBJECT

public:
  explicit CRegistersDataModel(CRegisterWindow* window = nullptr);
  ~CRegistersDataModel() override;

  // ---- Reading description files ----
  // The tree shows exactly these files: new ones are added, a dropped one
  // rebuilds the tree from the rest.
  void LoadFiles(const QStringList& files);
  void LoadCpuFile(const QString& path);
  void LoadPeripheralFile(const QString& path);
  const QStringList& GetFiles() const { return m_Files; }
  // 0 a CPU register set, 1 a peripheral file; -1 not loaded.
  int GetLoadedFileKind(const QString& path) const;
  bool HasLoadedFileKind(int kind) const;

  // ---- Tree and lookups ----
  void RemoveAll();
  void Clear() override;
  void InvalidateValues();
  const QList<CRegisterItem*>& GetTopLevelItems() const { return m_TopLevel; }
  QList<CRegisterItem*> GetItemsOfType(U32 type) const;
  CRegisterItem* FindItem(U32 type, const QString& name) const;
  CPeripheral* FindPeripheral(const QString& name) const;
  int GetRegIdx(const QString& name) const;
  QStringList GetRegNames(int idx, bool isKestrelRegIdx) const;
  QString GetRegNameAlias(const QString& name) const;
  QList<CRegister*> GetRegistersByIdx(U32 idx) const;
  static bool IsCoreRegister(const CRegisterItem* item);
  static U64 GetItemAddress(const CRegisterItem* item, bool* valid);
  static QString GetReadActionText(U32 readAction);

  // ---- Values ----
  // A register's value; *valid false (and 0) when there is none.
  U64 GetItemValue(const CRegisterItem* item, bool* valid) const;
  U64 GetFieldValue(const CRegisterField* field, bool* valid) const;
  // The cached value of a core register by probe index.
  U64 GetRegValue(int regIdx, bool* valid) const;
  // The one-bit fields' first letters, upper case when set ("NzCv");
  // empty for more than ten such fields or without a value.
  QString GetFlagsText(const CRegister* reg) const;
  int UpdateItem(const QModelIndex& index) override;
  int InvalidateItem(const QModelIndex& index) override;
  void RefreshGroup(const CRegisterItem* group);
  void RefreshRegister(const CRegister* reg);
  void SetRegValues(U32 count, const U32* indices, const U64* values, const U8* status, bool currRegs);
  void SetRegValue(int regIdx, U64 value, bool invalid);
  void SetCPRegValue(const char* name, U64 value, bool invalid);
  void SetMemData(U64 address, U32 size, const U8* data, const U8* status);
  void SetRegValuesFromFrame(int frame);
  void MapCoreRegIndices();
  // Writes an edit of a register (mask all ones, shift 0) or of a field
  // (its mask and offset; edited is the field) through the commands.
  void WriteItemValue(const QModelIndex& index, U64 value, U64 mask, U32 shift, U64 regValue,
                      const CRegisterItem* edited = nullptr);
  // False for an unchanged value; else whether the value may be written,
  // the console told why not.
  static bool CheckWriteConstraint(const CRegisterItem* item, U64 newValue, U64 oldValue);
  // The register value a write of the edited item's new value puts.
  static U64 ApplyModifiedWriteValues(const CRegisterItem* edited, U64 value, U64 mask, U32 shift, U64 regValue);
  QList<const CRegister*> GetGroupRegisters(const CRegisterItem* group, bool withSubGroups) const;
  // The group's core registers that its one register read asks for.
  QList<const CRegister*> GroupReadRegisters(const CRegisterItem* group) const;

  U32 GetFieldDisplayFormat() const { return m_FieldDisplayFormat; }
  void SetFieldDisplayFormat(U32 base) { m_FieldDisplayFormat = base; }

  // ---- The item model: the tree over four columns ----
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Writes the edited value of the index's own item (a field: into its
  // register).
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QString GetItemText(const QModelIndex& index) const override;
  // Fills the shared tool tip of a register, field or peripheral and answers
  // its title; other items answer nothing and leave the tool tip alone.
  QString GetItemToolTip(const QModelIndex& index) const override;
  // A register's display name when it has one, else the item's name.
  static QString GetItemTitle(const CRegisterItem* item);
  // The value column's text; extras add a register's flags.
  QString GetValueText(const QModelIndex& index, bool extras) const;
  static QString GetNameText(const CRegisterItem* item);
  static QString GetAddressText(const CRegisterItem* item);
  static QIcon GetItemIcon(U32 type);
  static bool UnderPeripheralItem(const CRegisterItem* item);
  static CRegisterItem* ItemOf(const QModelIndex& index);
  QModelIndex IndexOf(const CRegisterItem* item, int column = 0) const;

private:
  void SetReadState(const CRegisterItem* item, U32 state, bool withChildren);
  bool IsCurrentFrameShown() const;
  bool IsShownRow(const CRegisterItem* item) const;
  QList<const CRegisterItem*> ShownRegisters() const;

  // Reading; each returns false for an element of another name.
  void ReadGroupProperties(CRegisterGroup* item, const CXmlNode& element);
  bool ReadPeripheral(CPeripheral* peripheral, const CXmlNode& element);
  bool ReadRegister(CRegister* reg, const CXmlNode& element);
  void ReadRegisters(CRegisterGroup* item, const CXmlNode& element);
  void ReadRegisterList(CRegisterGroup* container, U64 offset, const CXmlNode& parent);
  void ReadClusters(CRegisterGroup* container, U64 offset, const CXmlNode& parent);
  void AddRegister(CRegister* reg, CRegisterGroup* container);
  void AttachPeripheral(CPeripheral* peripheral, CRegisterItem* target);
  void GroupPeripherals(CRegisterItem* target);
  static void SetParentsAndRows(CRegisterItem* item);
  CRegisterItem* FindSubGroup(CRegisterItem* container, const QString& name) const;
  void AddToDirectory(CRegisterItem* item);
  void RemoveFromDirectory(CRegisterItem* item);
  CRegisterGroup* FindOrMakeRoot(U32 type, const char* name, const char* description, bool front);

  CRegisterWindow* m_Window = nullptr;
  QHash<int, QMultiHash<QString, CRegisterItem*>> m_Directory;
  QList<CRegisterItem*> m_TopLevel;
  CRegisterGroup* m_Device = nullptr;
  QHash<U64, QByteArray> m_MemData;
  QHash<U64, QByteArray> m_MemStatus;
  QMultiHash<U32, CRegister*> m_RegIndex;
  QHash<U32, U64> m_CoreValues;
  QHash<uint, U64> m_SystemValues;
  QHash<uint, int> m_LoadedFiles;
  QStringList m_Files;
  U32 m_FieldDisplayFormat = 2;
};
