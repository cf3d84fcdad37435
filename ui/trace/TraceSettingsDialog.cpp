#include "ui/trace/TraceSettingsDialog.h"

#include "commands/ConsoleCommandLine.h"
#include "commands/SysVars.h"
#include "core/PrefValues.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

CTraceSettingsDialog::CTraceSettingsDialog(QWidget* parent) : CDialog(parent)
{
  setWindowTitle(tr("Trace Settings"));
  SYSVAR* source = GetSysVar(VAR_TRACE_SOURCE);
  m_Source = new QComboBox(this);
  m_Source->setObjectName("traceSource");
  const QList<I64> values = SysVarGetValues(source);
  const QStringList names = SysVarGetValueNames(source);
  for (int i = 0; i < values.size() && i < names.size(); ++i)
    m_Source->addItem(names[i], static_cast<qlonglong>(values[i]));
  m_Source->setCurrentIndex(m_Source->findData(static_cast<qlonglong>(SysVarGetValue(source))));
  m_Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // The choice goes through the system variable, whose handlers reach the device.
  connect(m_Buttons, &QDialogButtonBox::accepted, this, [this, source] {
    const I64 chosen = m_Source->currentData().toLongLong();
    if (m_Source->currentIndex() >= 0 && chosen != SysVarGetValue(source))
      PerformEditSysVar(VAR_TRACE_SOURCE, chosen, false);
    m_Result = 1;
    done(1);
  });
  connect(m_Buttons, &QDialogButtonBox::rejected, this, [this] {
    m_Result = 0;
    done(0);
  });
  auto* form = new QFormLayout;
  form->addRow(tr("Trace source:"), m_Source);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(m_Buttons);
}
