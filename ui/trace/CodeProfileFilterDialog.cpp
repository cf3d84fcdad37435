/*
 * Builds one dialog form with two stacked pages and turns it into an include prompt, an exclude
 * prompt or a read-only view of the filters in force. The constructor builds both pages and gives
 * each tree its own model. The caller then stores a mode, and ApplyMode picks the page, texts and
 * buttons from it, so the mode must be set first. Pattern, history and trees are pushed in through
 * setters, and showEvent settles size, position and focus by the mode. After the dialog has run,
 * GetFilterResult reads the widgets back into a plain record.
 */
#include "ui/trace/CodeProfileFilterDialog.h"

#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"
#include "ui/trace/CodeProfileDataModel.h"
#include "ui/trace/CodeProfileItemDelegate.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The first width holds only until SetFilterTree runs, which sets either the nested width or 0.
const int kTreeIndentation = 14;
const int kNestedIndentation = 15;
// Mode 2 opens this many "0" wide and lines high (font slot 0).
const int kShowFiltersWidthChars = 65;
const int kShowFiltersHeightLines = 40;

struct ModeTexts {
  const char* title;
  const char* icon;
  const char* groupTitle;
  const char* load;
  const char* coverage;
};

// Indexed directly by the mode, so the rows must stay in enum order: include (0), then exclude
// (1). The show-filters mode has no row, and ApplyMode returns before the lookup for it.
const ModeTexts kModeTexts[] = {
  {"Include Items", "funnel--plus.png", "Include items matching:", "Include in Load", "Include in Code Coverage"},
  {"Exclude Items", "funnel--minus.png", "Exclude items matching:", "Exclude from Load",
   "Exclude from Code Coverage"},
};

// Passing the parent to the layout's constructor installs the layout on that widget, which then
// owns it; callers never delete the result.
QVBoxLayout* NewVBox(QWidget* parent, const char* name, int left, int top, int right, int bottom)
{
  auto* layout = new QVBoxLayout(parent);
  layout->setObjectName(QString::fromLatin1(name));
  layout->setContentsMargins(left, top, right, bottom);
  return layout;
}

}  // namespace

// BuildForm must come first, because SetUpTree works on the two tree views that it creates.
CCodeProfileFilterDialog::CCodeProfileFilterDialog(QWidget* parent, Qt::WindowFlags flags) : CDialog(parent, flags)
{
  BuildForm();
  ApplyDialogStyle(this);
  SetUpTree(m_treeViewLoadFilters);
  SetUpTree(m_treeViewCovFilters);
}

// ---- The form ----

void CCodeProfileFilterDialog::BuildForm()
{
  setObjectName(QStringLiteral("CodeProfileFilterDialog"));
  resize(320, 361);
  setWindowIcon(GetIcon(QStringLiteral("document--pencil.png")));
  setWindowTitle(tr("Exclude"));
  QVBoxLayout* layout = NewVBox(this, "verticalLayout_3", 9, 3, 9, 7);

  m_stackedWidget = new QStackedWidget(this);
  m_stackedWidget->setObjectName(QStringLiteral("stackedWidget"));

  auto* pageShowFilters = new QWidget();
  pageShowFilters->setObjectName(QStringLiteral("pageShowFilters"));
  QVBoxLayout* showLayout = NewVBox(pageShowFilters, "verticalLayout_8", 2, 2, 2, 0);
  // The splitter has to exist before BuildTreeFrame is called, which uses it as the parent of its
  // frame. The order of the addWidget calls is the order from top to bottom: history, coverage,
  // load.
  m_splitter = new QSplitter(Qt::Vertical, pageShowFilters);
  m_splitter->setObjectName(QStringLiteral("splitter"));
  QFrame* history = CreateFrame(QStringLiteral("frameFilterHistory"), m_splitter);
  QVBoxLayout* historyLayout = NewVBox(history, "verticalLayout_4", 0, 7, 0, 0);
  auto* label = new QLabel(tr("Command History"), history);
  label->setObjectName(QStringLiteral("label"));
  m_textEditFilterHistory = new QPlainTextEdit(history);
  m_textEditFilterHistory->setObjectName(QStringLiteral("textEditFilterHistory"));
  m_textEditFilterHistory->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_textEditFilterHistory->setReadOnly(true);
  historyLayout->addWidget(label);
  historyLayout->addWidget(m_textEditFilterHistory);
  m_splitter->addWidget(history);
  m_splitter->addWidget(BuildTreeFrame("frameExcludedFromCov", "verticalLayout_5", 0, "label_2",
                                       tr("Excluded From Code Coverage"), "treeViewCovFilters",
                                       &m_treeViewCovFilters));
  m_splitter->addWidget(BuildTreeFrame("frameExcludedFromLoad", "verticalLayout_6", 3, "label_3",
                                       tr("Excluded From Load"), "treeViewLoadFilters", &m_treeViewLoadFilters));
  showLayout->addWidget(m_splitter);
  m_stackedWidget->addWidget(pageShowFilters);

  auto* pageSetFilters = new QWidget();
  pageSetFilters->setObjectName(QStringLiteral("pageSetFilters"));
  QVBoxLayout* setLayout = NewVBox(pageSetFilters, "verticalLayout_7", 2, 0, 2, 0);
  m_groupBoxFilter = new QGroupBox(tr("Exclude functions matching:"), pageSetFilters);
  m_groupBoxFilter->setObjectName(QStringLiteral("groupBoxFilter"));
  auto* groupLayout = new QVBoxLayout(m_groupBoxFilter);
  groupLayout->setObjectName(QStringLiteral("verticalLayout_2"));
  // Keeps the style's own left, top and right margins and replaces only the bottom one.
  const QMargins margins = groupLayout->contentsMargins();
  groupLayout->setContentsMargins(margins.left(), margins.top(), margins.right(), 6);
  m_editBoxFilter = new QLineEdit(m_groupBoxFilter);
  m_editBoxFilter->setObjectName(QStringLiteral("editBoxFilter"));
  QFrame* options = CreateFrame(QStringLiteral("frameOptions"), m_groupBoxFilter);
  QVBoxLayout* optionsLayout = NewVBox(options, "verticalLayout", 0, 4, 0, 4);
  optionsLayout->setSpacing(2);
  m_checkBoxLoad = new QCheckBox(tr("Exclude from Load"), options);
  m_checkBoxLoad->setObjectName(QStringLiteral("checkBoxLoad"));
  m_checkBoxLoad->setChecked(true);
  m_checkBoxCoverage = new QCheckBox(tr("Exclude from Code Coverage"), options);
  m_checkBoxCoverage->setObjectName(QStringLiteral("checkBoxCoverage"));
  m_checkBoxCoverage->setChecked(true);
  optionsLayout->addWidget(m_checkBoxLoad);
  optionsLayout->addWidget(m_checkBoxCoverage);
  groupLayout->addWidget(m_editBoxFilter);
  groupLayout->addWidget(options);
  // The expanding spacer takes up spare height, so the field and the check boxes stay together at
  // the top of the group.
  groupLayout->addSpacerItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
  setLayout->addWidget(m_groupBoxFilter);
  m_stackedWidget->addWidget(pageSetFilters);
  // ApplyMode selects pages by number, so the order of the addWidget calls matters: 0 is the
  // show-filters page, 1 the page that asks for a pattern.
  m_stackedWidget->setCurrentIndex(0);

  m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, this);
  m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
  m_buttonBox->setCenterButtons(false);
  layout->addWidget(m_stackedWidget);
  layout->addWidget(m_buttonBox);
  // Connected to the box and not to single buttons, so the links survive when ApplyMode replaces
  // the buttons. OK arrives as accepted; Cancel and Close both arrive as rejected.
  connect(m_buttonBox, &QDialogButtonBox::accepted, this, &CCodeProfileFilterDialog::accept);
  connect(m_buttonBox, &QDialogButtonBox::rejected, this, &CCodeProfileFilterDialog::reject);
}

// Hands back two things: the frame as the return value, for the caller to put into the splitter,
// and the new tree view through the last parameter, which fills the matching member.
QFrame* CCodeProfileFilterDialog::BuildTreeFrame(const char* name, const char* layoutName, int bottomMargin,
                                                 const char* labelName, const QString& labelText,
                                                 const char* viewName, CTreeView** view)
{
  QFrame* frame = CreateFrame(QString::fromLatin1(name), m_splitter);
  QVBoxLayout* layout = NewVBox(frame, layoutName, 0, 7, 0, bottomMargin);
  auto* label = new QLabel(labelText, frame);
  label->setObjectName(QString::fromLatin1(labelName));
  *view = new CTreeView(frame);
  (*view)->setObjectName(QString::fromLatin1(viewName));
  (*view)->setAutoScroll(false);
  layout->addWidget(label);
  layout->addWidget(*view);
  return frame;
}

void CCodeProfileFilterDialog::SetUpTree(CTreeView* view)
{
  // Without an owner window the model draws no bars and uses one font.
  auto* model = new CCodeProfileDataModel(nullptr);
  // A view does not take ownership of its model, so parenting the model to the view is what ends
  // it together with the view.
  model->setParent(view);
  view->setModel(model);
  // Setting a delegate neither deletes nor adopts the previous one. The view's standard delegate
  // is therefore fetched before the replacement and deleted after it, when the view no longer uses
  // it.
  QAbstractItemDelegate* standard = view->itemDelegate();
  auto* delegate = new CCodeProfileItemDelegate(view);
  delegate->m_VerticalGridLines = false;
  delegate->m_HorizontalGridLines = false;
  view->setItemDelegate(delegate);
  delete standard;
  view->header()->setVisible(false);
  view->setIndentation(kTreeIndentation);
  // Hides this column and those after it, leaving the ones before it as the visible part of the
  // tree. This comes after setModel because the header gets its sections from the model.
  for (int column = CP_COL_SRC_COVERAGE; column < CP_COL_COUNT; ++column)
    view->setColumnHidden(column, true);
  view->header()->setStretchLastSection(true);
  view->setFrameShape(QFrame::StyledPanel);
  view->setFrameShadow(QFrame::Sunken);
}

void CCodeProfileFilterDialog::ApplyMode()
{
  if (m_mode == CP_FILTER_DIALOG_SHOW_FILTERS) {
    setWindowTitle(tr("Code Profile Filters"));
    setWindowIcon(GetIcon(QStringLiteral("funnel--eye.png")));
    m_stackedWidget->setCurrentIndex(0);
    // Setting the standard buttons replaces the previous set, so applying another mode leaves no
    // button of the old one behind.
    m_buttonBox->setStandardButtons(QDialogButtonBox::Close);
    m_buttonBox->setCenterButtons(false);
    return;
  }
  // Keeps the index below within the two rows of the table; a mode such as 3 leaves the form as it
  // was.
  if (m_mode != CP_FILTER_DIALOG_INCLUDE && m_mode != CP_FILTER_DIALOG_EXCLUDE)
    return;
  const ModeTexts& texts = kModeTexts[m_mode];
  setWindowTitle(tr(texts.title));
  setWindowIcon(GetIcon(QString::fromLatin1(texts.icon)));
  m_stackedWidget->setCurrentIndex(1);
  m_groupBoxFilter->setTitle(tr(texts.groupTitle));
  m_checkBoxLoad->setText(tr(texts.load));
  m_checkBoxCoverage->setText(tr(texts.coverage));
  m_buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  m_buttonBox->setCenterButtons(true);
}

// ---- What the window hands over and reads ----

FILTER_DIALOG_RESULT CCodeProfileFilterDialog::GetFilterResult() const
{
  FILTER_DIALOG_RESULT result;
  result.pattern = m_editBoxFilter->text();
  result.coverage = m_checkBoxCoverage->isChecked();
  result.load = m_checkBoxLoad->isChecked();
  // False for the show-filters mode as well as for exclude, so it tells the two commands apart
  // only when the mode is one of them.
  result.include = m_mode == CP_FILTER_DIALOG_INCLUDE;
  result.accepted = GetResult() == QDialog::Accepted;
  return result;
}

void CCodeProfileFilterDialog::ShowCommandHistory(const QStringList& commands)
{
  if (commands.isEmpty()) {
    m_textEditFilterHistory->clear();
    m_textEditFilterHistory->appendPlainText(tr("No filter commands executed"));
    return;
  }
  // The joined text is added in one call and the line breaks split it: the commands "a" and "b"
  // become two lines.
  m_textEditFilterHistory->appendPlainText(commands.join(QLatin1Char('\n')));
}

void CCodeProfileFilterDialog::SetCoverageFilterTree(const CodeProfileItem& item)
{
  SetFilterTree(m_treeViewCovFilters, item);
}

void CCodeProfileFilterDialog::SetLoadFilterTree(const CodeProfileItem& item)
{
  SetFilterTree(m_treeViewLoadFilters, item);
}

// Fills one tree from the children of the given root. An item without children is replaced by a
// root holding a single text row, so the tree shows a message instead of an empty area.
void CCodeProfileFilterDialog::SetFilterTree(CTreeView* view, const CodeProfileItem& item)
{
  auto* model = qobject_cast<CCodeProfileDataModel*>(view->model());
  if (!model)
    return;
  if (item.ChildCount() > 0) {
    model->SetRoot(item);
    // A flat list gets no indentation and its rows start at the left edge; the nested width is
    // used only when there is a visible second level to set apart.
    view->setIndentation(HasNestedItems(item) ? kNestedIndentation : 0);
    return;
  }
  CodeProfileItem root;
  root.kind = CPI_ROOT;
  CodeProfileItem row;
  row.kind = CPI_TEXT_ROW;
  row.name = tr("No filters set");
  root.Append(std::move(row));
  model->SetRoot(root);
  view->setIndentation(0);
}

// Looks exactly two levels down and stops at the first hit. With two top items, the first having
// only a hidden child and the second a shown one, the answer is true; hidden children alone give
// false.
bool CCodeProfileFilterDialog::HasNestedItems(const CodeProfileItem& root)
{
  for (const auto& top : root.children) {
    for (const auto& child : top->children) {
      if (child->IsShown())
        return true;
    }
  }
  return false;
}

// ---- Slots and events ----

void CCodeProfileFilterDialog::accept()
{
  CDialog::accept();
}

bool CCodeProfileFilterDialog::ValidateInput()
{
  return true;
}

void CCodeProfileFilterDialog::showEvent(QShowEvent* event)
{
  CDialog::showEvent(event);
  if (m_mode == CP_FILTER_DIALOG_INCLUDE || m_mode == CP_FILTER_DIALOG_EXCLUDE) {
    // Texts set before the first show left the layout's minimum stale; the
    // layout then holds the dialog at its new minimum.
    layout()->invalidate();
    layout()->activate();
    resize(0, 0);
  } else if (m_mode == CP_FILTER_DIALOG_SHOW_FILTERS) {
    resize(kShowFiltersWidthChars * GetTextWidth(FONT_APP, QStringLiteral("0")),
           kShowFiltersHeightLines * GetLineHeight(FONT_APP));
  }
  // Centred after the resize, since the position depends on the final size.
  CenterOnWidget(this, FindMainWindow());
  if (m_mode == CP_FILTER_DIALOG_INCLUDE || m_mode == CP_FILTER_DIALOG_EXCLUDE) {
    // Typing replaces the preset pattern.
    m_editBoxFilter->selectAll();
    m_editBoxFilter->setFocus();
  } else {
    // The pattern field lies on the other page here, so the focus goes to the buttons.
    m_buttonBox->setFocus();
  }
}

void CCodeProfileFilterDialog::contextMenuEvent(QContextMenuEvent* event)
{
  for (CTreeView* view : {m_treeViewCovFilters, m_treeViewLoadFilters}) {
    // The global position is mapped into each view's own coordinates, as the views lie inside
    // nested frames. A click outside both trees opens no menu.
    if (view->rect().contains(view->mapFromGlobal(event->globalPos()))) {
      OnContextMenuRequested(view);
      return;
    }
  }
}

void CCodeProfileFilterDialog::OnContextMenuRequested(QWidget* view)
{
  const QPoint at = QCursor::pos();
  QPointer<CPopupMenu> menu = new CPopupMenu(at);
  // The flag travels as the data of both actions and is how ViewOfSender later finds the tree the
  // menu was opened for.
  const bool coverage = view == m_treeViewCovFilters;
  QAction* expand = menu->addAction(tr("E&xpand All"));
  expand->setData(coverage);
  connect(expand, &QAction::triggered, this, &CCodeProfileFilterDialog::ExpandAll);
  QAction* collapse = menu->addAction(tr("C&ollapse All"));
  collapse->setData(coverage);
  connect(collapse, &QAction::triggered, this, &CCodeProfileFilterDialog::CollapseAll);
  menu->Exec(at);
  delete menu.data();  // null when its parent went while it was open
}

// Depends on sender(), which is set only while a slot runs from a signal. When ExpandAll or
// CollapseAll is called directly the result is null and they do nothing. An action without data
// reads as false and selects the load tree.
CTreeView* CCodeProfileFilterDialog::ViewOfSender() const
{
  const auto* action = qobject_cast<const QAction*>(sender());
  if (!action)
    return nullptr;
  return action->data().toBool() ? m_treeViewCovFilters : m_treeViewLoadFilters;
}

void CCodeProfileFilterDialog::ExpandAll()
{
  if (CTreeView* view = ViewOfSender())
    view->expandAll();
}

void CCodeProfileFilterDialog::CollapseAll()
{
  if (CTreeView* view = ViewOfSender())
    view->collapseAll();
}

// Meant for a preset before the dialog is shown: setting the text drops any selection, and
// showEvent then selects the whole pattern.
void CCodeProfileFilterDialog::SetPattern(const QString& pattern)
{
  m_editBoxFilter->setText(pattern);
}
