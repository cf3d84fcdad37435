// The rows of the source files window: one source file record per cleaned
// path of the program's source file list, with its status, code size,
// instruction count and path. Editing a path records a file alias through
// the project command; the rows change only by Load, Update, ReplacePath
// and Clear.
#pragma once

#include "ui/framework/TableModel.h"
#include "ui/source/SrcFile.h"

class CSourceFilesDataModel : public CTableModel {
  Q_OBJECT

public:
  enum { kColFile = 0, kColStatus = 1, kColSize = 2, kColInsts = 3, kColPath = 4, kColCount = 5 };

  explicit CSourceFilesDataModel(CModelViewWindow* owner = nullptr);
  ~CSourceFilesDataModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // "Path": a changed text runs Project.AddFileAlias; the row stays as it is.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  void Clear() override;
  QString GetItemToolTip(const QModelIndex& index) const override;
  QString GetItemText(const QModelIndex& index) const override;

  // Rebuilds the rows from the program's source files as they resolve now.
  void Load();
  // Resolves the missing files again; found ones get a new record.
  void Update();
  // Rows whose path is exactly origPath take resolvedPath.
  void ReplacePath(const QString& origPath, const QString& resolvedPath);
  // The record of the index's row; a default record outside the list.
  const CSrcFile& GetRecord(const QModelIndex& index) const;

private:
  QString GetCellText(const CSrcFile& file, int col) const;
  void NotifyPathChanged(int row);

  QSrcFiles m_Files;
};
