#include "ui/dialogs/SettingsDialogs.h"

#include "commands/ConsoleCommandLine.h"
#include "commands/SysVars.h"
#include "core/PrefValues.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The pages in tree order: a group's pages follow it, one level deeper.
struct PreferencePage {
  const char* title;
  bool grouped;
};
const PreferencePage kPreferencePages[] = {
  {"General", false},    {"Messages", true},  {"Startup", true},     {"Appearance", false}, {"Colors", true},
  {"Fonts", true},       {"Toolbars", true},  {"Windows", false},    {"Source", true},      {"Disassembly", true},
  {"Memory", true},      {"Registers", true}, {"Watches", true},     {"Console", true},     {"Debugging", false},
  {"Breakpoints", true}, {"Stepping", true},  {"Trace", true},
};
constexpr int kPageIndexRole = Qt::UserRole;

}  // namespace

CClosableDialog::CClosableDialog(QWidget* parent, Qt::WindowFlags flags) : CDialog(parent, flags)
{
  m_CloseButton = new QPushButton(tr("Close"), this);
  m_CloseButton->setObjectName("closeButton");
  m_CancelButton = new QPushButton(tr("Cancel"), this);
  m_CancelButton->setObjectName("cancelButton");
  connect(m_CloseButton, &QPushButton::clicked, this, [this] {
    m_Result = 1;
    done(1);
  });
  connect(m_CancelButton, &QPushButton::clicked, this, [this] {
    m_Result = 0;
    done(0);
  });
}

void CClosableDialog::SetBody(QWidget* body)
{
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_CloseButton);
  buttons->addWidget(m_CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(body);
  layout->addLayout(buttons);
}

CSysVarsEditor::CSysVarsEditor(QWidget* parent) : CClosableDialog(parent)
{
  setWindowTitle(tr("System Variables"));
  const QList<int>& indexes = GetSysVarIndexList();
  m_Table = new QTableWidget(indexes.size(), 2, this);
  m_Table->setHorizontalHeaderLabels({tr("Variable"), tr("Value")});
  m_Table->verticalHeader()->hide();
  m_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int row = 0; row < indexes.size(); ++row) {
    const SYSVAR* entry = GetSysVar(indexes[row]);
    m_Table->setItem(row, 0, new QTableWidgetItem(QString::number(indexes[row])));
    m_Table->setItem(row, 1, new QTableWidgetItem(entry ? SysVarGetText(entry) : QString()));
  }
  SetBody(m_Table);
}

CPreferencesDialog::CPreferencesDialog(QWidget* parent, Qt::WindowFlags flags) : CClosableDialog(parent, flags)
{
  setWindowTitle(tr("Preferences"));
  auto* body = new QWidget(this);
  auto* layout = new QHBoxLayout(body);
  m_PageTree = new QTreeWidget(body);
  m_PageTree->setHeaderHidden(true);
  m_Pages = new QStackedWidget(body);
  QTreeWidgetItem* group = nullptr;
  int index = 0;
  for (const PreferencePage& page : kPreferencePages) {
    auto* item = page.grouped && group ? new QTreeWidgetItem(group) : new QTreeWidgetItem(m_PageTree);
    if (!page.grouped)
      group = item;
    item->setText(0, tr(page.title));
    item->setData(0, kPageIndexRole, index++);
    QWidget* widget = nullptr;
    if (QLatin1String(page.title) == QLatin1String("Messages")) {
      // The box stores the user's choice itself.
      auto* reset = new QCheckBox(tr("Show every message again that was not to be shown again"), m_Pages);
      reset->setObjectName("resetDialogDnsa");
      reset->setChecked(GetPrefValue(PREF_RESET_DIALOG_DNSA) != 0);
      connect(reset, &QCheckBox::toggled, this,
              [](bool on) { PerformEditPreference(PREF_RESET_DIALOG_DNSA, on ? 1 : 0, true, false); });
      widget = reset;
    } else {
      widget = new QLabel(tr(page.title), m_Pages);
    }
    m_Pages->addWidget(widget);
  }
  m_PageTree->expandAll();
  connect(m_PageTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item)
      m_Pages->setCurrentIndex(GetPageIndex(item));
  });
  layout->addWidget(m_PageTree);
  layout->addWidget(m_Pages, 1);
  SetBody(body);
}

int CPreferencesDialog::GetPageIndex(const QTreeWidgetItem* item)
{
  return item ? item->data(0, kPageIndexRole).toInt() : -1;
}

int CPreferencesDialog::GetSelectedPage() const
{
  const QList<QTreeWidgetItem*> selected = m_PageTree->selectedItems();
  return selected.isEmpty() ? -1 : GetPageIndex(selected.first());
}

int CPreferencesDialog::GetPageCount() const
{
  return m_Pages->count();
}

bool CPreferencesDialog::event(QEvent* event)
{
  if (event->type() == QEvent::ApplicationFontChange && isVisible() && !m_Reopen) {
    m_Reopen = true;
    QMetaObject::invokeMethod(this, [this] { done(0); }, Qt::QueuedConnection);
  }
  return CClosableDialog::event(event);
}
