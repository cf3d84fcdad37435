// The "Set Filter" dialog of the column filter bar: edits one column's filter
// as a range (Min, Max) or, for text filters, as a substring. Its result
// carries the bounds it read and the same filter as text, so that the bar
// shows it like a typed filter and keeps the same rows. GUI thread only.
#pragma once

#include "ui/framework/ColumnFilter.h"
#include "ui/framework/Dialog.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QShowEvent;
class QStackedWidget;

class CFilterHeaderDialog : public CDialog {
  Q_OBJECT

public:
  enum { PAGE_MIN_MAX = 0, PAGE_FILTER_TEXT = 1 };

  explicit CFilterHeaderDialog(QWidget* parent = nullptr);

  // A range filter opens the Min/Max page, any other the text page.
  void SetFilter(const ColumnFilter& filter);
  ColumnFilter GetFilter() const;
  // The text page always; the range page when both bounds read.
  bool IsInputValid() const;

  // The text a bound shows: empty for an inactive filter or an open side.
  static QString FormatMin(const ColumnFilter& filter);
  static QString FormatMax(const ColumnFilter& filter);
  // An empty text is the open side (minus or plus the largest double).
  static bool ParseMin(const ColumnFilter& filter, const QString& text, double* value);
  static bool ParseMax(const ColumnFilter& filter, const QString& text, double* value);

public slots:
  void OnEditBoxTextChanged();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void BuildForm();
  ColumnFilter GetRangeFilter() const;
  ColumnFilter GetTextFilter() const;

  ColumnFilter m_Filter;
  QStackedWidget* m_StackedWidget = nullptr;
  QLineEdit* m_LineEditMin = nullptr;
  QLineEdit* m_LineEditMax = nullptr;
  QLineEdit* m_LineEditFilterText = nullptr;
  QDialogButtonBox* m_ButtonBox = nullptr;
};
