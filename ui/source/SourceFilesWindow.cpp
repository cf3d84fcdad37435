/*
 * Shows the source file table and turns the activation of a row into opening or locating its file.
 * The constructor puts a sort filter between the view and the data model, so an index from the
 * view goes through MapToSource before the model is asked about it. Return, a double click outside
 * the path column and the context menu all end in OnActionOpenTriggered. That opens an existing
 * file by command, or lets LocateFile ask for a missing one and record the answer as a project
 * alias.
 */
#include "ui/source/SourceFilesWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "core/TextUtils.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WindowRegistry.h"
#include "ui/source/SourceFilesDataModel.h"
#include "ui/source/SourceWindow.h"

#include <QAction>
#include <QIcon>
#include <QKeyEvent>

namespace {
// The standard proxy keeps existing files first in the text columns only;
// the numeric columns would mix missing files in among them.
class SrcFilesSortFilter : public CSortFilter {
public:
  using CSortFilter::CSortFilter;

protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
  {
    const bool firstLeft = left.data(ITEM_ROLE_SORT_FIRST).toBool();
    const bool firstRight = right.data(ITEM_ROLE_SORT_FIRST).toBool();
    // Two files that both exist or are both missing fall through to the standard comparison, as do
    // the text columns.
    if (firstLeft != firstRight && GetView() && GetView()->isSortingEnabled() &&
        (GetColumnFlags(left.column()) & COLUMN_FLAG_NUMERIC))
      return sortOrder() == Qt::AscendingOrder ? firstLeft : firstRight;
    return CSortFilter::lessThan(left, right);
  }
};
}  // namespace

CSourceFilesWindow* CSourceFilesWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CSourceFilesWindow>(parent, [](QWidget* p) { return new CSourceFilesWindow(p); });
}

bool CSourceFilesWindow::Exists()
{
  return CWindowRegistry::Exists<CSourceFilesWindow>();
}

CSourceFilesWindow::CSourceFilesWindow(QWidget* parent, Qt::WindowFlags flags)
    : CModelViewWindow(parent, QStringLiteral("Source Files"), flags)
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
  // The list comes from the program file: it stays when hidden or disconnected.
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_FILTER_BAR_SHOWN, true);
  auto* view = new CTreeView(this, true);
  setCentralWidget(view);
  SetView(view, true);
  m_DataModel = new CSourceFilesDataModel(this);
  SetModel(m_DataModel, new SrcFilesSortFilter(view, m_DataModel));

  setObjectName(QStringLiteral("SourceFilesWindow"));
  resize(220, 245);
  setMinimumSize(220, 0);
  // Minimum and maximum width are both 220, which fixes the width; 16777215 is Qt's
  // QWIDGETSIZE_MAX and leaves the height unlimited.
  setMaximumSize(220, 16777215);
  setWindowIcon(GetIcon(QStringLiteral("document-attribute-c.png")));
  m_ActionOpen = new QAction(this);
  m_ActionOpen->setObjectName(QStringLiteral("actionSrcFilesOpen"));
  m_ActionOpen->setText(QStringLiteral("&Open File"));
  m_ActionOpen->setIconText(QStringLiteral("Open File"));
  m_ActionOpen->setToolTip(QStringLiteral("Open Source File"));
  m_ActionOpen->setShortcut(QKeySequence(QStringLiteral("Shift+O")));
  // Limits Shift+O to the time when the focus is in this window or one of its children, so other
  // windows can use the same keys.
  m_ActionOpen->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  m_ActionOpen->setIcon(GetIcon(QStringLiteral("folder-open-document-text.png")));
  LinkWindowActions(this);
  setWindowTitle(QStringLiteral("Source Files"));
  setContextMenuPolicy(Qt::CustomContextMenu);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  view->viewport()->setContextMenuPolicy(Qt::CustomContextMenu);
  // The position arrives in the coordinates of the widget that sent it, so each of the two
  // connections passes its own sender along for the mapping.
  connect(view, &QWidget::customContextMenuRequested, this,
          [this, view](const QPoint& pos) { OnViewContextMenuRequested(view, pos); });
  connect(view->viewport(), &QWidget::customContextMenuRequested, this,
          [this, view](const QPoint& pos) { OnViewContextMenuRequested(view->viewport(), pos); });
  // The shortcut needs the action to belong to a widget; adding it here ties it to this window.
  addAction(m_ActionOpen);
  SetColumnFlags(CSourceFilesDataModel::kColFile, COLUMN_FLAG_TEXT);
  SetColumnFlags(CSourceFilesDataModel::kColStatus, COLUMN_FLAG_TEXT);
  SetColumnFlags(CSourceFilesDataModel::kColSize, COLUMN_FLAG_DEC);
  SetColumnFlags(CSourceFilesDataModel::kColInsts, COLUMN_FLAG_DEC);
  SetColumnFlags(CSourceFilesDataModel::kColPath, COLUMN_FLAG_TEXT);
  // Connects m_ActionOpen, so the action must have been created by now.
  InitConnections();
  CModelViewWindow::Clear();
}

CSourceFilesWindow::~CSourceFilesWindow()
{
  CWindowRegistry::Leave(this);
}

QString CSourceFilesWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  // Filled from the program file, whatever the target does.
  return QStringLiteral("No source files");
}

void CSourceFilesWindow::InitConnections()
{
  CModelViewWindow::InitConnections();
  // UniqueConnection keeps a repeated call from connecting the slot twice, which would run it
  // twice for one trigger.
  connect(m_ActionOpen, SIGNAL(triggered()), this, SLOT(OnActionOpenTriggered()), Qt::UniqueConnection);
}

void CSourceFilesWindow::Init()
{
  // A closed window keeps the list it has, so it needs another Init once it is open.
  if (!IsOpen())
    return;
  m_DataModel->Load();
  emit ContentChanged();
}

void CSourceFilesWindow::Update()
{
  m_DataModel->Update();
}

bool CSourceFilesWindow::IsFlat() const
{
  return true;
}

void CSourceFilesWindow::OnActionOpenTriggered()
{
  const QModelIndex index = MapToSource(GetCurrentIndex());
  if (!index.isValid())
    return;
  const CSrcFile& file = m_DataModel->GetRecord(index);
  if (!file.exists) {
    LocateFile(file.path);
    return;
  }
  // Quoted, so that a path with spaces remains one argument of the command.
  SetCommandArgs(kFileOpen, Quote(file.path));
  TriggerCommand(kFileOpen);
  // Asked first, because Instance would create a source window merely to focus it.
  if (CSourceWindow::Exists())
    CSourceWindow::Instance()->SetFocus();
}

void CSourceFilesWindow::LocateFile(const QString& path)
{
  if (path.isEmpty())
    return;
  // A name without extension would give "*." and hide every file.
  const QString extension = GetFileExtension(path);
  // For main.c the filter reads "Source Files (*.c)", for a file named Makefile "Source Files
  // (*)".
  const QString filter = QStringLiteral("Source Files (") +
                         (extension.isEmpty() ? QStringLiteral("*") : QStringLiteral("*.") + extension) +
                         QStringLiteral(")");
  const QString chosen = GetOpenFileName(this, window(), QStringLiteral("Locate File"),
                                         GetDirectory(ElfApi::GetProgramPath()), filter);
  // A cancelled dialog records no alias and leaves a text in the action's data instead.
  if (chosen.isEmpty()) {
    m_ActionOpen->setData(QStringLiteral("file names do not match"));
    return;
  }
  // The alias command's handler updates the rows.
  PerformCommand(kProjAddFileAlias, path, chosen);
}

void CSourceFilesWindow::OnItemClicked(const QModelIndex& index)
{
  CModelViewWindow::OnItemClicked(index);
}

void CSourceFilesWindow::OnItemDoubleClicked(const QModelIndex& index)
{
  if (!index.isValid())
    return;
  // The view edits the path on its own.
  if (MapToSource(index).flags() & Qt::ItemIsEditable)
    return;
  OnActionOpenTriggered();
}

void CSourceFilesWindow::OnViewContextMenuRequested(QWidget* from, const QPoint& pos)
{
  // Turns the sender's coordinates into those of this window, which OnContextMenuRequested expects
  // when it calls mapToGlobal.
  OnContextMenuRequested(from->mapTo(this, pos));
}

void CSourceFilesWindow::OnContextMenuRequested(QPoint pos)
{
  // The menu belongs to the current row, not to whatever lies under pos; without a current row
  // there is no menu.
  const QModelIndex index = MapToSource(GetCurrentIndex());
  if (!index.isValid())
    return;
  // OnActionOpenTriggered branches on the same exists flag, so the label and the effect agree. The
  // text is set anew each time, as the one action serves all rows.
  m_ActionOpen->setText(m_DataModel->GetRecord(index).exists ? QStringLiteral("&Open File")
                                                             : QStringLiteral("&Locate File"));
  CPopupMenu::InitIcons();
  auto* menu = new CPopupMenu(this);
  menu->addAction(m_ActionOpen);
  if (GetPrefValue(PREF_FILTER_BARS_DISABLED) == 0 && actionToggleFilterBar) {
    menu->addSeparator();
    menu->addAction(actionToggleFilterBar);
  }
  menu->Exec(mapToGlobal(pos));
  // Deleting the menu leaves its actions alive: a Qt menu does not own an action that was made
  // elsewhere and added to it.
  delete menu;
}

void CSourceFilesWindow::keyPressEvent(QKeyEvent* event)
{
  // Key_Return is the main key, Key_Enter the one on the keypad.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    OnActionOpenTriggered();
}

void CSourceFilesWindow::OnDeviceDisconnectDone()
{
  Invalidate();
  CModelViewWindow::OnDeviceDisconnectDone();
  UpdateActions();
}
