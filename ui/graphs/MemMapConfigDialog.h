// The modal "Edit Memory Segments" dialog: the memory map's segments as a
// table of name, address and size that the user edits, imports into from a
// memory-map file and applies. Close applies the table to the memory map;
// Save also writes one Target.AddMemorySegment line per row into the
// project's OnProjectLoad in place of the earlier ones. Escape and the title
// bar's close button apply nothing (an import has changed the map all the
// same). GUI thread only.
#pragma once

#include "core/Types.h"
#include "ui/framework/Dialog.h"

#include <QString>
#include <QStringList>

class QAction;
class QDialogButtonBox;
class QPoint;
class QPushButton;
class QTableWidget;

// A row of the table as a segment: the address is hexadecimal with or
// without "0x"; the size a decimal number with an optional byte unit, else
// hexadecimal. Both must fit the command's 32-bit arguments and the size must
// not be 0. The name must not be empty and must hold no double quote and no
// control character: a project line cannot carry them, so such a segment
// would leave the project unnoticed.
struct MEMMAP_SEGMENT_ROW {
  U64 Addr = 0;
  U64 Size = 0;
  QString Name;
};
bool ReadSegmentRow(const QString& name, const QString& addr, const QString& size, MEMMAP_SEGMENT_ROW* row);

class CMemMapConfigDialog : public CDialog {
  Q_OBJECT

public:
  // Filled from the memory map's segments.
  explicit CMemMapConfigDialog(QWidget* parent);

  // Runs a dialog modally over the parent and deletes it; its result.
  static int Run(QWidget* parent);

  // Every row valid: what enables Save.
  bool IsTableValid() const;
  // The Target.AddMemorySegment lines of the valid rows in table order.
  QStringList GetCommandLines() const;

  // For the tests.
  QTableWidget* GetTable() const { return m_table; }
  QPushButton* GetSaveButton() const;
  QPushButton* GetCloseButton() const;

private slots:
  void OnButtonSaveClicked();
  void OnButtonCloseClicked();
  void OnItemSelectionChanged();
  void OnTableContentChanged();
  void OnContextMenuRequested(const QPoint& pos);
  void OnActionTriggered();

private:
  void InitUi();
  void InitTable();
  void InitConnections();
  QAction* AddAction(const char* name, const QString& text, const QString& shortcut, const QString& icon);
  void FillTable();
  // A new row of three empty cells with the name and value fonts.
  void AppendRow();
  void SetCellFont(int row, int column);
  bool ReadRow(int row, MEMMAP_SEGMENT_ROW* segment) const;
  void UpdateSaveButton();
  void Import();
  // The valid rows become the memory map's segments.
  void ApplyTable();

  QAction* m_actionRemoveAll = nullptr;
  QAction* m_actionImport = nullptr;
  QAction* m_actionRemove = nullptr;
  QAction* m_actionAdd = nullptr;
  QTableWidget* m_table = nullptr;
  QDialogButtonBox* m_buttonBox = nullptr;
};
