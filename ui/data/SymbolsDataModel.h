// The item model behind the symbol windows (local, global and watched data):
// a list of CSymbol roots shown as an eight-column tree. Members, elements and
// pointer targets are the roots' own cached children, made only under
// expanded rows; a pointer's target level is folded into the pointer's row,
// so a structure's members hang directly under the pointer.
//
// An index carries its CSymbol as internal pointer. A child row of a
// collapsed parent carries no symbol: its internal id is the parent's symbol
// with the low bit set, so that it still knows its parent without making
// the child. Values are read asynchronously through the device data manager
// (UpdateItem) and answered to the owning window (CSymbolsWindow), which
// hands them back here. GUI thread only.
#pragma once

#include "ui/framework/TableModel.h"
#include "values/Symbol.h"

#include <QColor>
#include <QList>
#include <QPersistentModelIndex>
#include <QSet>
#include <QVector>

class CSymbolsWindow;

// Roots are held by pointer and owned by the list's model.
typedef QList<CSymbol*> QSymbolList;

enum SYMBOL_COLUMNS : int {
  SYM_COL_NAME = 0,
  SYM_COL_VALUE = 1,
  SYM_COL_LOCATION = 2,
  SYM_COL_SIZE = 3,
  SYM_COL_REFRESH = 4,
  SYM_COL_TYPE = 5,
  SYM_COL_ACCESS = 6,
  SYM_COL_SCOPE = 7,
  SYM_COL_COUNT = 8
};

// Read states of a row (role 49).
enum SYMBOL_READ_STATES : U32 { SYM_STALE = 0, SYM_VALID = 1, SYM_PENDING = 2 };

class CSymbolsDataModel : public CTableModel {
  Q_OBJECT

public:
  // The window becomes parent and owner; null only in model tests.
  explicit CSymbolsDataModel(CModelViewWindow* owner);
  ~CSymbolsDataModel() override;

  // ---- QAbstractItemModel ----
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // ---- Hooks of the table model ----
  void Clear() override;
  // Roots of one name (file statics of two files) and their rows get ids of
  // their own: each row reads and keeps its own value and marks.
  U32 GetItemId(const QModelIndex& index) const override;
  QString GetItemText(const QModelIndex& index) const override;
  ItemIconStyle GetItemIconStyle(const QModelIndex& index) const override;
  // Non-zero when the row became valid at once.
  int UpdateItem(const QModelIndex& index) override;
  void UpdateExpandedChildren(const QModelIndex& index);

  // ---- The root list ----
  bool InsertRootSymbol(const CSymbol& symbol, int row);
  // Every root goes in one reset; the attributes stay.
  void ClearRoots();
  // unique: a symbol already listed (by serial) is not listed again.
  void AppendRootSymbols(const QSymbolList& symbols, bool unique = true);
  void RemoveRootSymbol(const QModelIndex& index);
  CSymbol* FindSymbolById(U64 serial) const;
  const QSymbolList& GetRootSymbols() const { return m_Roots; }
  int GetRootCount() const { return m_Roots.size(); }

  // ---- Items ----
  // The symbol an index carries; null for none.
  CSymbol* GetSymbol(const QModelIndex& index) const;
  // Column 0 of the row that shows the symbol; invalid for a symbol that is
  // not a row (a pointer's folded target).
  QModelIndex IndexOfSymbol(const CSymbol* symbol) const;
  QVariant GetItemIcon(const QModelIndex& index) const;
  QColor GetSyntaxColor(int tokenClass) const;
  // The data breakpoints are asked for again at the next icon.
  void ForgetWatchpoints() { m_WatchpointsKnown = false; }
  // The pointer or reference rows above the index, nearest first.
  QList<QModelIndex> GetPointerAncestors(const QModelIndex& index) const;
  U32 GetReadState(const QModelIndex& index) const;
  void SetReadState(const QModelIndex& index, U32 state);
  // Rows whose read is under way: their answers are theirs even when the
  // view no longer shows them (a dock laid out smaller while the reads ran).
  QList<QModelIndex> GetPendingRows() const;

  // ---- Answers, from the owning window ----
  // Each row that takes the answer is reported as changed. With
  // keepShownValues (the window holds its values still) a row that shows a
  // value keeps it and is left to be read again: true when one did.
  bool TakeLocationAnswer(const QList<QModelIndex>& candidates, const ELF_SYM_LOC& location, U32 size,
                          const char* zone, const U8* data, bool keepShownValues = false);
  // validToo: a valid row whose text address matches takes it as well.
  bool TakeMemoryAnswer(const QList<QModelIndex>& candidates, U32 address, U32 size, const char* zone,
                        const U8* data, bool validToo, bool keepShownValues = false);

  // Pointer or reference, by type id or debug-information tag.
  static bool IsIndirect(const CSymbol& symbol);

protected:
  // A new root keeps the data it brings (an expression's computed value
  // cannot be read again).
  virtual bool KeepsRootData() const { return false; }

private:
  CSymbolsWindow* Window() const;
  // The symbol whose children are the rows under parent.
  CSymbol* EffectiveParent(CSymbol* parent) const;
  int RowOfSymbol(const CSymbol* symbol) const;
  bool IsExpandedIndex(const QModelIndex& index) const;
  QString GetZone(const QModelIndex& index) const;
  // The rows among the candidates that an answer is for.
  QList<QModelIndex> LocationTakers(const QList<QModelIndex>& candidates, const ELF_SYM_LOC& location, U32 size,
                                    const char* zone) const;
  QList<QModelIndex> MemoryTakers(const QList<QModelIndex>& candidates, U32 address, U32 size, const char* zone,
                                  bool validToo) const;
  // A row that shows a value keeps it for now and becomes unread: true.
  bool KeepShownValue(const QModelIndex& index, bool keepShownValues);
  // The state of a row whose read the cache answered during the call: 1
  // when it took the value.
  int AnsweredAtOnce(const QModelIndex& index);
  // A pointer's string, asked for once its value is known.
  void ReadPointerText(const QModelIndex& index, CSymbol* symbol);
  void MarkDescendantsStale(const QModelIndex& index);
  bool WriteValue(const QModelIndex& index, const QString& text);
  void RenumberRoots(int from);
  // How many roots before each root have its name; empty when no two share one.
  void CountNamesakes();

  QSymbolList m_Roots;
  QVector<int> m_NamesakesBefore;
  mutable QSet<QPersistentModelIndex> m_PendingRows;
  // The addresses of the data breakpoints that are on: asked for once per
  // change, not once per icon painted.
  mutable QSet<U64> m_WatchedAddresses;
  mutable bool m_WatchpointsKnown = false;
};
