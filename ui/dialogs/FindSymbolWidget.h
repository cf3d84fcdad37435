// The find-symbol pop-up: a frameless field over the source view with the
// names of all functions (kind 0) or all global variables (kind 1) of the
// loaded program. While the user types, the completion list shows every name
// containing the text anywhere, ignoring case, where it occurs earliest first.
// Choosing a name runs View.Source for a symbol with a source location, else
// View.Disassembly. Escape or a click elsewhere closes it; it deletes itself
// when closed. GUI thread only.
#pragma once

#include "symbols/store/StoreTables.h"

#include <QCompleter>
#include <QDialog>
#include <QItemDelegate>
#include <QSortFilterProxyModel>

class QComboBox;
class QLabel;

// The names that contain the typed text, by the place where it occurs.
class CCompletionModel : public QSortFilterProxyModel {
  Q_OBJECT

public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void SetFilter(const QString& filter);
  const QString& GetFilter() const { return Filter; }

protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
  QString Filter;
};

// A completer that hands the typed text to its CCompletionModel and does no
// prefix matching of its own.
class CCompleter : public QCompleter {
  Q_OBJECT

public:
  using QCompleter::QCompleter;
  QStringList splitPath(const QString& path) const override;
};

// Paints row 0 as selected while the popup has no current item: the entry
// that Return takes.
class CFindSymbolWidgetItemDelegate : public QItemDelegate {
  Q_OBJECT

public:
  using QItemDelegate::QItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CFindSymbolWidget : public QDialog {
  Q_OBJECT

public:
  CFindSymbolWidget(QWidget* parent, int kind);
  ~CFindSymbolWidget() override;

  int GetKind() const { return Kind; }
  QComboBox* GetComboBox() const { return comboBox; }
  CCompleter* GetCompleter() const { return m_Completer; }
  CCompletionModel* GetCompletionModel() const { return m_Model; }
  const ELF_SYM_LIST& GetSymbols() const { return Symbols; }

  void accept() override;
  void reject() override;

public slots:
  void OnComboBoxItemActivated(int index);
  void OnCompleterItemActivated(const QString& text);
  void OnTextEntered();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FillSymbolList();

  QLabel* labelIcon = nullptr;
  QComboBox* comboBox = nullptr;
  int SelectedIndex = -1;
  ELF_SYM_LIST Symbols;
  int Kind;
  CCompleter* m_Completer = nullptr;
  CCompletionModel* m_Model = nullptr;
};
