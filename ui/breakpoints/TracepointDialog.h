// The "Set Tracepoint" dialog: the kind (trace start or trace stop) and a
// location typed as an address, a source line or a symbol name. The
// breakpoint window presets it from the current tracepoint, runs it and after
// OK takes the tracepoint record the fields describe. It keeps no settings.
// GUI thread only.
#pragma once

#include "core/Types.h"
#include "values/BreakpointRecord.h"

#include <QDialog>

class QAbstractButton;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CTracepointDialog : public QDialog {
  Q_OBJECT

public:
  explicit CTracepointDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CTracepointDialog() override;

  // Start or stop from the record's operation; its location text in the
  // field (an empty field for a record without an address).
  void SetTracepoint(const TracepointRecord& record);
  // The kind and the resolved location; from source unless the text reads
  // as a hexadecimal number. A text that resolves to nothing (an empty one
  // too) gives the default record, whose address is all ones: no tracepoint.
  TracepointRecord GetTracepoint() const;
  // An expression's address, else the symbol store's reading of the text
  // (symbol, file:line or number); false when neither finds an address.
  static bool ResolveLocation(const QString& text, U64* address);

public slots:
  void OnButtonClicked(QAbstractButton* button);

private:
  void BuildForm();

  QFrame* m_Frame2 = nullptr;
  QGroupBox* m_GroupBox = nullptr;
  QRadioButton* m_RadioButtonStart = nullptr;
  QRadioButton* m_RadioButtonStop = nullptr;
  QGroupBox* m_GroupBox2 = nullptr;
  QLineEdit* m_LineEditLocation = nullptr;
  QLabel* m_Label = nullptr;
  QLabel* m_Label2 = nullptr;
  QFrame* m_Frame = nullptr;
  QDialogButtonBox* m_ButtonBox = nullptr;
};
