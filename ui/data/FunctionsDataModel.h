// The functions window's model: every function of the program file with its
// start, size, instruction count, class and source, and under a function
// that the compiler inlined somewhere, its inline instances. Built once per
// program from the symbol store; the breakpoint marks follow the engine's
// breakpoint list. A model index carries a pointer to its FUNC_ITEM. The
// names and icons need the functions window as owner. GUI thread only; a
// background fill reads the store on a thread of its own, taking the store's
// lock a slice of functions at a time.
#pragma once

#include "core/Types.h"
#include "symbols/elf/ElfTypes.h"
#include "symbols/store/SrcLoc.h"
#include "ui/framework/TableModel.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class CFunctionsWindow;

// One function or one inline instance, held by value in its parent's list.
struct FUNC_ITEM {
  QString name;       // an inline instance: the name of the function that holds it
  QString className;  // the class the function belongs to; empty for plain functions
  QString srcFile;    // file name without directories
  U32 start = 0;
  U32 size = 0;
  CSrcLoc location;
  ELF_SYM_HANDLE symbol = 0;
  std::vector<FUNC_ITEM> instances;  // stable once the list is complete
  FUNC_ITEM* parent = nullptr;  // set once the list is complete
  U32 instCount = 0;
  U32 row = 0;
  bool hasBreakpoint = false;
  bool inlined = false;
  bool countOfFirstInstance = false;  // instCount is that of its own first instance
};

enum FUNC_COLUMNS {
  FUNC_COL_NAME = 0,
  FUNC_COL_ADDRESS = 1,
  FUNC_COL_SIZE = 2,
  FUNC_COL_INSTS = 3,
  FUNC_COL_CLASS = 4,
  FUNC_COL_SOURCE = 5,
  FUNC_COL_COUNT = 6
};

class CFunctionsDataModel : public CTableModel {
  Q_OBJECT

public:
  explicit CFunctionsDataModel(CModelViewWindow* owner = nullptr);
  ~CFunctionsDataModel() override;

  // ---- QAbstractItemModel ----
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // ---- CTableModel ----
  QString GetItemText(const QModelIndex& index) const override;
  void Clear() override;

  // Rebuilds the items from the symbol store and resets the model.
  void Fill();
  // The same for a large program, the items built on a thread of their own: the model resets
  // with them on a later turn of the GUI thread's event loop (Filled), and
  // their instruction counts follow over the next turns. A fill replaces the
  // one in progress; Clear and the destructor stop it.
  void FillInBackground();
  // Programs with fewer functions fill at once; tests lower it.
  static size_t s_BackgroundFillFunctions;
  bool IsFilling() const;
  // Whatever is in progress done now, on this thread: every row and count.
  void CompleteFill();
  // Marks every item holding an enabled breakpoint of the engine, and the
  // function of a marked inline instance.
  void RefreshBreakpoints();

  // The item of an index of this model; null for an invalid one.
  FUNC_ITEM* GetItem(const QModelIndex& index) const;
  const std::vector<FUNC_ITEM>& GetItems() const { return m_Items; }
  // The index of the item whose symbol is that handle, depth first.
  QModelIndex FindIndexBySymbol(ELF_SYM_HANDLE symbol) const;

signals:
  // The rows of a background fill are in; their counts may still follow.
  void Filled();

private:
  struct FillJob;

  void ApplyItems(std::vector<FUNC_ITEM> items);
  void StartFill(const std::shared_ptr<FillJob>& job);
  void ApplyFill();
  void CancelFill();
  void CountInsts(U32 serial, size_t rows);
  void NotifyMarksChanged();
  QVariant GetItemIcon(const QModelIndex& index) const;
  QModelIndex IndexOfItem(const FUNC_ITEM* item) const;
  // The top-level item whose range holds the address; null when none.
  FUNC_ITEM* FindItemAtAddr(U32 address);
  void ClearMarks();

  std::vector<FUNC_ITEM> m_Items;
  QHash<ELF_SYM_HANDLE, FUNC_ITEM*> m_BySymbol;  // first item of each symbol, depth first
  std::vector<FUNC_ITEM*> m_ByStart;             // top-level items with code, by start
  const CFunctionsWindow* m_Window = nullptr;    // the owner, which decides on class names
  std::shared_ptr<FillJob> m_Fill;               // the background fill in progress
  size_t m_CountNext = 0;                        // the first top-level row whose count may be missing
  U32 m_CountSerial = 0;                         // drops the counting turns of replaced rows
};
