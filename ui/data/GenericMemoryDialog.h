// The memory-file dialog: a file, a target address and a size. In its load
// mode it asks where a file without addresses (a raw binary) goes in the
// target; the file and its size are shown, the address is typed in
// hexadecimal. Modal; result 1 when accepted (CDialog).
#pragma once

#include "core/Types.h"
#include "ui/framework/Dialog.h"

class QLineEdit;

class CGenericMemoryDialog : public CDialog {
  Q_OBJECT

public:
  enum Mode { MODE_LOAD = 0 };

  CGenericMemoryDialog(QWidget* parent, Mode mode);

  void SetFilePath(const QString& path);
  void SetAddress(U64 address);
  void SetSize(U64 size);
  QString GetFilePath() const;
  // The address field's hexadecimal value ("0x" optional); 0 when it does not parse.
  U64 GetAddress() const;
  QLineEdit* GetAddressField() const { return m_address; }

private:
  QLineEdit* m_filePath = nullptr;
  QLineEdit* m_address = nullptr;
  QLineEdit* m_size = nullptr;
};
