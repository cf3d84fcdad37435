// The modal trace settings dialog: the trace source of the target. Its least
// form so far; the source's own settings join it with the trace windows.
#pragma once

#include "ui/framework/Dialog.h"

class QComboBox;
class QDialogButtonBox;

class CTraceSettingsDialog : public CDialog {
  Q_OBJECT

public:
  explicit CTraceSettingsDialog(QWidget* parent);
  QComboBox* GetSourceBox() const { return m_Source; }
  QDialogButtonBox* GetButtonBox() const { return m_Buttons; }

private:
  QComboBox* m_Source = nullptr;
  QDialogButtonBox* m_Buttons = nullptr;
};
