// The memory-range dialog: a start address, an end address and a size in
// hexadecimal, with a file to load into or save from that range, or a value
// to fill it with. The caller presets the fields, runs exec() and reads them
// back; the dialog never touches the target. The last file saved and the
// last file loaded are remembered in the settings for the next dialog.
// Modal; result 1 for Ok, 0 for Cancel, 2 for Escape (CDialog). GUI thread only.
#pragma once

#include "core/Types.h"
#include "ui/framework/Dialog.h"

#include <QString>

class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

class CGenericMemoryDialog : public CDialog {
  Q_OBJECT

public:
  enum Mode : U32 { MODE_LOAD = 0, MODE_SAVE = 1, MODE_FILL = 2 };

  explicit CGenericMemoryDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CGenericMemoryDialog() override;

  void SetMode(U32 mode);
  U32 GetMode() const { return m_mode; }

  // The file name or the fill value; in load mode the size box takes the file's size.
  void SetGenericValue(const QString& text);
  void SetStartAddr(U64 address);
  void SetNumBytes(U64 size);
  QString GetGenericValue() const { return m_genericValue; }
  // The box read as hexadecimal ("0x" optional); 0 and *ok false when it does
  // not parse, which callers must not take for address 0.
  U64 GetStartAddr(bool* ok = nullptr) const;
  U64 GetNumBytes(bool* ok = nullptr) const;
  // The files of the last accepted save and load, for the caller's presets.
  QString GetSaveFile() const { return m_saveFile; }
  QString GetLoadFile() const { return m_loadFile; }

  QLineEdit* GetGenericValueBox() const { return m_editGenericValue; }
  QLineEdit* GetStartAddrBox() const { return m_editAddress; }
  QLineEdit* GetEndAddrBox() const { return m_editEndAddr; }
  QLineEdit* GetNumBytesBox() const { return m_editSize; }
  QPushButton* GetSelectFileButton() const { return m_buttonSelectFile; }
  QPushButton* GetOkButton() const;

protected:
  void showEvent(QShowEvent* event) override;

private slots:
  void OnGenericValueEdited(const QString& text);
  void OnStartAddrEdited();
  void OnEndAddrEdited();
  void OnNumBytesEdited();
  void OnSelectFileClicked();
  void OnOk();
  void OnCancel();

private:
  void BuildForm();
  void FitLayout();
  // The end box from start and size, after the start changed.
  void CoupleStartChange();
  // The end box from start and size, after the size changed.
  void CoupleSizeChange();
  // The size box from start and end.
  void CoupleEndChange();
  // Title, icon, texts and enabled boxes of the mode, and whether Ok may run.
  void UpdateState();
  bool IsGenericValueAcceptable() const;

  QFrame* m_frameGenericValue = nullptr;
  QFrame* m_frameAddress = nullptr;
  QFrame* m_frameEndAddr = nullptr;
  QFrame* m_frameSize = nullptr;
  QLabel* m_labelFile = nullptr;
  QLabel* m_labelAddress = nullptr;
  QLabel* m_labelEndAddr = nullptr;
  QLabel* m_labelSize = nullptr;
  QLineEdit* m_editGenericValue = nullptr;
  QLineEdit* m_editAddress = nullptr;
  QLineEdit* m_editEndAddr = nullptr;
  QLineEdit* m_editSize = nullptr;
  QPushButton* m_buttonSelectFile = nullptr;
  QDialogButtonBox* m_buttonBox = nullptr;

  U32 m_mode = MODE_LOAD;
  QString m_genericValue;
  QString m_saveFile;
  QString m_loadFile;
};
