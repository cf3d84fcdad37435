// The item model behind every list and tree window. Derived models give the
// rows, columns, display texts and values; this base adds what they share:
// a stable item id per item, computed from the display texts of the item and
// its ancestors, the per-id attribute stores of the program's item roles
// (display format, refresh rate, memory zone, expansion, and the change
// marks: previous value, change age and read state, kept by CChangeMarks),
// which outlive every rebuild of the items, and the bridge to the owning
// window, which supplies fonts, colours, size hints, column flags and
// display formats and to which one-cell changes are announced in view
// terms. Without an owner every owner-supplied answer is an invalid variant.
//
// A derived data() answers its own roles and falls back on this one; its
// flags() returns this one's result unchanged. setData() of the program's
// roles stores silently; SetItemAttribute is the notifying way. GUI thread
// only.
#pragma once

#include "core/Types.h"
#include "ui/framework/model/ChangeMarks.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QRgb>
#include <QString>

class CModelViewWindow;

// The program's item roles, above Qt::UserRole; shared by the models, the
// proxy, the views, the delegate and the windows.
enum ITEM_ROLES : int {
  ITEM_ROLE_VALUE = 33,               // I64 or double; a negative integer is no value
  ITEM_ROLE_SORT_VALUE = 34,          // double, second sort key
  ITEM_ROLE_PREV_VALUE = 35,          // stored: low 32 bits of the value last checked
  ITEM_ROLE_CHANGE_AGE = 36,          // stored: 1 changed by the last update
  ITEM_ROLE_SORT_FIRST = 37,          // kept ahead of the others in either order
  ITEM_ROLE_ID = 38,                  // the item id
  ITEM_ROLE_SORT_LAST = 40,           // kept last in either order, never filtered (entry row)
  ITEM_ROLE_TOOLTIP_TITLE = 42,       // column whose text titles the row tool tip
  ITEM_ROLE_TOOLTIP_SKIP = 43,        // > 0: cell left out of the row tool tip
  ITEM_ROLE_RESIZE_ON_EXPAND = 44,    // per-item WF_RESIZE_COL_ON_EXPAND
  ITEM_ROLE_RESIZE_ON_COLLAPSE = 45,  // per-item WF_RESIZE_COL_ON_COLLAPSE
  ITEM_ROLE_COLUMN_FLAGS = 46,        // header: the column's COLUMN_FLAGS
  ITEM_ROLE_DISPLAY_FORMAT = 47,      // stored per item; header: the column's format
  ITEM_ROLE_READ_STATE = 49,          // stored: 0 not read, 1 current, 2 requested
  ITEM_ROLE_REFRESH_RATE = 50,        // stored, inherited from the nearest ancestor
  ITEM_ROLE_MEMORY_ZONE = 51,         // stored, inherited like the refresh rate
  ITEM_ROLE_EXPANDED = 53,            // stored: expanded in its view
  ITEM_ROLE_TIME_LOOKUP = 54,         // sample tables
  ITEM_ROLE_EXPORT_TEXT = 55          // sample tables
};

// How a column is sorted, filtered, aligned and shown. Normalised by the
// window: 2 brings 1, any of 8, 16, 32, 64 brings 4.
enum COLUMN_FLAGS : U8 {
  COLUMN_FLAG_TEXT = 0x01,
  COLUMN_FLAG_FIXED_PITCH = 0x02,
  COLUMN_FLAG_NUMERIC = 0x04,
  COLUMN_FLAG_HEX = 0x08,
  COLUMN_FLAG_DEC = 0x10,
  COLUMN_FLAG_BIN = 0x20,
  COLUMN_FLAG_FLOAT = 0x40
};

// The ItemIsDropEnabled bit and the program's own bit: an item the user may
// not modify now.
enum : int { ITEM_FLAGS_READ_ONLY = 0x408 };

// What the letter-icon painter (GetLetterIcon) draws for an item.
struct ItemIconStyle {
  U32 Code;
  const char* FontFamily;
  const char* Name;
  const char* FontName;
  int Size;
  int Width;
  QRgb Color;
  U32 Style;  // 2 bold, 4 italic
};

class CTableModel : public QAbstractTableModel {
  Q_OBJECT

public:
  // The owner becomes the parent; null is allowed.
  explicit CTableModel(CModelViewWindow* owner = nullptr);
  ~CTableModel() override;

  CModelViewWindow* GetOwner() const { return m_Owner; }

  // ---- QAbstractItemModel ----
  QVariant data(const QModelIndex& index, int role) const override;
  // Stores the program's roles without a signal; always false.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  // Through the parent: the table base's sibling stays at the top level,
  // which nested derived models cannot use.
  QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // ---- Rebuilds ----
  // Removes every top-level row and ends every attribute.
  virtual void Clear();
  // Resets without removing rows and re-sorts through the owner.
  virtual void Refresh();
  // Bracket a derived model's rebuild; the attributes survive it.
  virtual void BeginReset();
  virtual void EndReset();

  // ---- Attribute stores, keyed by item id ----
  virtual void RemoveItemAttributesRecursive(const QModelIndex& index, bool recursive, bool self);
  virtual void RemoveItemAttributes(const QModelIndex& index);
  // Empties a role's store (38: the id cache; -1: every store and the cache).
  virtual void ClearAttribute(int role);
  virtual void RemoveItemAttribute(const QModelIndex& index, int role);
  virtual void RemoveItemAttributeRecursive(const QModelIndex& index, int role, bool recursive,
                                            bool self);
  // Removes the role's entries equal to value (8-bit stores: its low byte).
  virtual void RemoveAttributeValue(int role, U32 value);
  // Keep and give back the display formats, refresh rates and memory zones.
  virtual void BackupAttributes();
  virtual void RestoreAttributes();
  // Writes a role and announces a real change; recursion only below
  // expanded items.
  virtual void SetItemAttribute(const QModelIndex& index, int role, U32 value, bool recursive,
                                bool self);
  // The zone stored under an item id (role 51), without inheritance.
  QString GetMemoryZoneOfId(U32 id) const { return m_MemoryZones.value(static_cast<U64>(id)); }
  // Role 36 only: every change age grows by one, 255 wrapping to 0.
  virtual void IncrementAttribute(int role);

  // ---- Change marks (roles 35, 36 and 49) ----
  CChangeMarks& GetChangeMarks() { return m_ChangeMarks; }
  const CChangeMarks& GetChangeMarks() const { return m_ChangeMarks; }
  // The key of the item in the stores and the marks: its role 38, which a
  // derived model may answer itself.
  U64 GetItemKey(const QModelIndex& index) const;
  // Compares the item's value (role 33), when read since the read states
  // were last cleared, with its previous one and sets its change age.
  void MarkValueChange(const QModelIndex& index);

  // ---- Value reads (derived models that read the target override them) ----
  virtual int InvalidateItem(const QModelIndex& index);
  virtual int UpdateItem(const QModelIndex& index);
  // UpdateItem when the owner says the item needs a read now.
  virtual int UpdateItemIfNeeded(const QModelIndex& index);
  // One cell announces its whole row in view columns; two invalid indexes
  // the whole table.
  virtual void NotifyDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

  // ---- Value texts ----
  // A displayed value back to its number (32 bits, zero-extended).
  virtual bool ParseValueText(const QString& text, U64* value, int defaultBase) const;
  // 2, 16 or 10 from a prefix or the block separators' spacing; 0 for none.
  virtual int GetValueTextBase(const QString& text) const;

  // ---- Items ----
  virtual ItemIconStyle GetItemIconStyle(const QModelIndex& index) const;
  // The letter icon drawn in that style, as a decoration; none when it
  // cannot be drawn.
  static QVariant LetterIcon(char letter, const ItemIconStyle& style, bool force);
  virtual U32 GetItemAttribute(const QModelIndex& index, int role) const;
  virtual int GetItemDepth(const QModelIndex& index) const;
  virtual U32 GetItemId(const QModelIndex& index) const;
  // Fills the shared tool tip with the row's names and values; answers its
  // title (empty for a row without a title column).
  virtual QString GetItemToolTip(const QModelIndex& index) const;
  virtual QString GetItemText(const QModelIndex& index) const;
  // "65 'A'" gives "65", "5 ('x')" gives "5".
  virtual QString CleanValueText(const QString& text) const;
  virtual bool HasEntryRow() const;
  virtual bool IsLastTopLevelRow(const QModelIndex& index) const;
  virtual bool IsCurrentRow(const QModelIndex& index) const;
  // The owner's current view index as a model index.
  virtual QModelIndex GetCurrentIndex() const;

  // A derived model that wants its refresh deferred until the owner shows
  // sets it and skips its own reset.
  void SetRefreshPending(bool pending) { m_RefreshPending = pending; }
  bool IsRefreshPending() const { return m_RefreshPending; }

public slots:
  void OnVisibilityChanged(bool visible);

protected:
  U32 ComputeItemId(const QModelIndex& index) const;

private:
  typedef QHash<U64, U8> ByteStore;

  void ConnectOwner();
  // The answers the owner supplies; invalid without an owner.
  QVariant GetOwnerData(const QModelIndex& index, int role) const;
  QVariant GetOwnerHeaderData(int section, Qt::Orientation orientation, int role) const;
  ByteStore* GetByteStore(int role);
  const ByteStore* GetByteStore(int role) const;
  void DropItemIds() { m_ItemIds.clear(); }

  CModelViewWindow* m_Owner;
  bool m_RefreshPending = false;
  mutable QHash<U64, U32> m_ItemIds;  // internal pointer -> item id
  CChangeMarks m_ChangeMarks;         // roles 35, 36, 49
  ByteStore m_DisplayFormats;         // role 47
  ByteStore m_Expanded;               // role 53
  QHash<U64, int> m_RefreshRates;     // role 50
  QHash<U64, QString> m_MemoryZones;  // role 51
  QHash<U64, int> m_RefreshRatesBackup;
  ByteStore m_DisplayFormatsBackup;
  QHash<U64, QString> m_MemoryZonesBackup;
};
