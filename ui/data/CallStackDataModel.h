// The call stack window's table: one row per frame of the primary call stack
// (CCallStack, innermost first) and a closing row that tells why unwinding
// stopped. Every cell is read live from the stack's frames; the model keeps
// the frame count and the top function of its last refresh, so that a halt
// in the same call chain changes cells, not rows, and the texts of that
// refresh, so that only rows that changed are repainted. GUI thread only.
#pragma once

#include "core/Types.h"
#include "symbols/elf/ElfSymbols.h"
#include "ui/framework/TableModel.h"

#include <QIcon>
#include <QList>
#include <QStringList>

class CModelViewWindow;
struct CCallFrame;

enum CALLSTACK_COLUMNS : int {
  CS_COL_FUNCTION = 0,
  CS_COL_STACK_INFO = 1,
  CS_COL_SOURCE = 2,
  CS_COL_PC = 3,
  CS_COL_RETURN_ADDR = 4,
  CS_COL_COUNT = 5
};

class CCallStackDataModel : public CTableModel {
  Q_OBJECT

public:
  explicit CCallStackDataModel(CModelViewWindow* owner);
  ~CCallStackDataModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Empties the stack's frame list (selected frame 0, no unwind under way)
  // inside a model reset and forgets the remembered count and function.
  void Clear() override;
  QString GetItemText(const QModelIndex& index) const override;

  // What an unwind changed, measured against the last refresh, which it
  // then becomes: 2 the frame count (rows were reset), 1 only the top
  // function, 0 nothing; the rows whose texts changed are announced.
  int Refresh(bool* countChanged = nullptr);

  void LoadIcons();
  bool IsClosingRow(int row) const { return row == FrameCount(); }
  // Frames shown: the count of the last refresh.
  int FrameCount() const;
  // The frame of a row; the stack's empty frame for the closing row.
  const CCallFrame& FrameOfRow(int row) const;

  // "N/A" when the frame's SP is not valid; else the frame size padded to
  // the width of the largest size (1 to 4 digits), " @ " and the SP.
  static QString StackInfoText(const CCallFrame& frame, U32 largestFrameSize);
  static QString PcText(const CCallFrame& frame);

private:
  QList<QStringList> RowTexts() const;

  QIcon m_CurrentFrameIcon;
  QIcon m_CallerFrameIcon;
  ELF_SYM_HANDLE m_TopFunction = 0;
  U32 m_FrameCount = 0;
  QList<QStringList> m_ShownTexts;
};
