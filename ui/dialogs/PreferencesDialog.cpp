/*
 * Builds the preferences dialog: a tree of page names on the left and a stack of pages on the
 * right, holding boxes for variables, fonts and colours. One page number ties it all together, as
 * it indexes the page list, the icon table and the stack, and kTreeOrder maps tree texts to it.
 * The constructor fills the page list, builds the widgets, hands each box its ids and reads the
 * last page from the settings. Showing the dialog sets the widths and selects that page's tree
 * item, whose change signal switches the stack and the title. The destructor stores the current
 * page.
 */
#include "ui/dialogs/PreferencesDialog.h"

#include "commands/ActionLinking.h"
#include "core/PrefValues.h"
#include "core/SettingsStore.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "ui/dialogs/VariableBox.h"
#include "ui/framework/ValueBoxes.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QStringList kPreferencesGroups{"AppData", "PreferencesDialog"};
const char kRecentPageKey[] = "RecentPageID";
// Pages run from 0 to 17. Each number needs one row in kTreeOrder, since InitPages uses the row it
// finds without a null check, and one icon in kPageIcons.
constexpr int kPageCount = 18;
constexpr int kGeneralPage = 0;
constexpr int kAppearancePage = 13;
constexpr int kTableWindowsPage = 10;
// The first six variables of page 10 go into its Show Character Value box and the rest into the
// second box, so the order of that page's list decides where a variable appears.
constexpr int kFirstBoxCountOfTableWindows = 6;
// An upper bound only: page 10 lists ten variables, so four are left for the second box, and mid
// stops at the end of the list.
constexpr int kMaxSecondBoxCount = 10;

// One tree item and the page it opens. In the table a group's own row must come before its pages,
// because SetupForm hangs each page under the last group it met. Page numbers need not follow the
// tree: Callstack Window, page 3, is listed before Callgraph Window, page 2.
struct PageName {
  const char* group;
  const char* name;  // empty for a group item
  int page;
};

// The page of each tree text; the tree lists them in this order too.
const PageName kTreeOrder[] = {
  {"General", "", 0},
  {"General", "Application", 1},
  {"General", "Callstack Window", 3},
  {"General", "Callgraph Window", 2},
  {"General", "Console Window", 4},
  {"General", "Disassembly Window", 5},
  {"General", "Functions Window", 6},
  {"General", "Instruction Trace Window", 7},
  {"General", "Power Graph Window", 8},
  {"General", "Source Viewer", 9},
  {"General", "Table Windows", 10},
  {"General", "Terminal Window", 11},
  {"General", "Timeline Window", 12},
  {"Appearance", "", 13},
  {"Appearance", "Application", 14},
  {"Appearance", "Disassembly Window", 15},
  {"Appearance", "Source Viewer", 16},
  {"Appearance", "Table Windows", 17},
};

// Indexed by page number, not by position in the tree, so entry 2 is the call graph's icon and
// entry 3 the call stack's.
const char* const kPageIcons[kPageCount] = {
  "gear.png",
  "application-frame.png",
  "window-call-graph.png",
  "window-call-stack.png",
  "window-console.png",
  "window-disassembly.png",
  "window-functions.png",
  "window-instruction-trace.png",
  "window-power-graph.png",
  "window-source-files.png",
  "layout-header-3.png",
  "terminal.png",
  "window-timeline.png",
  "eye.png",
  "application-frame.png",
  "window-disassembly.png",
  "window-source-files.png",
  "layout-header-3.png",
};

const PageName* FindPageName(int page)
{
  for (const PageName& p : kTreeOrder) {
    if (p.page == page)
      return &p;
  }
  return nullptr;
}

QVBoxLayout* NewPageLayout(QWidget* page, int spacing, bool margins)
{
  auto* layout = new QVBoxLayout(page);
  layout->setSpacing(spacing);
  if (margins)
    layout->setContentsMargins(8, 11, 4, 11);
  else
    layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

}  // namespace

// The order matters: Init reads the page list that InitPages fills, InitConnections needs the
// widgets Init creates, and the tree must be expanded for FindTreeItem to reach the pages under
// their groups. The recent page is only remembered here; showEvent selects it.
CPreferencesDialog::CPreferencesDialog(QWidget* parent, Qt::WindowFlags flags) : CDialog(parent, flags)
{
  InitPages();
  Init();
  InitConnections();
  treeWidget->expandAll();
  LoadRecentPage();
}

// The stack still exists at this point, as child widgets are deleted later by the base destructor.
CPreferencesDialog::~CPreferencesDialog()
{
  SaveRecentPage();
}

void CPreferencesDialog::InitPages()
{
  m_Pages.clear();
  for (int i = 0; i < kPageCount; ++i) {
    PREF_PAGE_INFO info;
    info.ID = i;
    const PageName* name = FindPageName(i);
    // A group row has an empty name, so pages 0 and 13 take the group text, General and
    // Appearance.
    info.Name = QString::fromLatin1(*name->name ? name->name : name->group);
    m_Pages << info;
  }
  // The indexes below are page numbers from kTreeOrder. Pages 0 and 13 get no ids because they are
  // the groups' own pages and hold no boxes. An id may stand on two pages, as
  // PREF_TIMESTAMP_FORMAT does on 7 and 12.
  m_Pages[1].SysVars = {PREF_START_WITH_MOST_RECENT_PROJ, PREF_SHOW_PROJECT_WARNINGS_DIALOG,
                        PREF_SHOW_PROGBAR_WHILE_RUNNING, PREF_DIALOG_SHOW_DNSA, PREF_RESET_DIALOG_DNSA,
                        PREF_SHOW_HEX_BLOCKS, PREF_SHOW_TOOLTIPS, PREF_SHOW_SYMBOL_ICONS, PREF_HEX_BLOCK_SEPARATOR,
                        PREF_DEC_BLOCK_SEPARATOR, PREF_BIN_BLOCK_SEPARATOR};
  m_Pages[2].SysVars = {PREF_CG_GROUP_BY_ROOT_FUNCS};
  m_Pages[3].SysVars = {PREF_CALLSTACK_LAYOUT, PREF_CALLSTACK_DEPTH_LIMIT};
  m_Pages[4].SysVars = {PREF_SHOW_TIMESTAMPS_CONSOLE};
  m_Pages[5].SysVars = {PREF_SHOW_ASM_SOURCE, PREF_SHOW_ASM_LABELS, PREF_SHOW_SIDEBAR_ASM, PREF_SHOW_ASM_CODE_PROFILE,
                        PREF_SHOW_ENCODINGS_ASM};
  m_Pages[6].SysVars = {PREF_PREPEND_FUNC_CLASS_NAMES};
  m_Pages[7].SysVars = {PREF_SHOW_ENCODINGS_ITRACE, PREF_TIMESTAMP_FORMAT};
  m_Pages[8].SysVars = {PREF_MAX_POWER_SAMPLES};
  m_Pages[9].SysVars = {PREF_SHOW_SIDEBAR_SRC,         PREF_SHOW_EXPANSION_BAR, PREF_SHOW_SRC_CODE_PROFILE,
                        PREF_SHOW_ENCODINGS_SRC,       PREF_LOCK_HEADER_BAR,    PREF_INDENT_INLINE_ASSEMBLY,
                        PREF_RESTRICT_SRC_EDIT,        PREF_LINE_NUMBER_FREQ,   PREF_TAB_SPACING};
  // The six text preferences must stay in front: Init cuts the list after the sixth.
  m_Pages[10].SysVars = {PREF_SHOW_CHAR_TEXT,       PREF_SHOW_SHORT_TEXT,      PREF_SHOW_INT_TEXT,
                         PREF_SHOW_CHAR_PTR_TEXT,   PREF_SHOW_SHORT_PTR_TEXT,  PREF_SHOW_INT_PTR_TEXT,
                         PREF_FILTER_BARS_DISABLED, PREF_MAX_SYMBOL_MEMBERS,   PREF_RESIZE_COL_ON_EXPAND,
                         PREF_RESIZE_COL_ON_COLLAPSE};
  m_Pages[11].SysVars = {PREF_TERMINAL_NO_CONTROL_CHARS,   PREF_TERMINAL_CLEAR_ON_RESET,
                         PREF_TERMINAL_CAPTURE_SIZE_LIMIT, PREF_TERMINAL_ZERO_TERM_INPUT,
                         PREF_TERMINAL_ECHO_INPUT,         PREF_TERMINAL_EOL_FORMAT};
  m_Pages[12].SysVars = {PREF_TIMESTAMP_FORMAT, PREF_TIMELINE_TOOLTIPS};
  m_Pages[14].Fonts = {FONT_APP, FONT_APP_MONO};
  m_Pages[14].Colors = {COLOR_SELECTION_HIGHLIGHT,     COLOR_SELECTION_HIGHLIGHT_TEXT, COLOR_PC_BACKTRACE,
                        COLOR_LOGGING_ERROR,           COLOR_LOGGING_SCRIPT,           COLOR_LOGGING_USER,
                        COLOR_LOGGING_KESTREL,         COLOR_EXEC_PROFILE_GOOD_INSTR,  COLOR_EXEC_PROFILE_BAD_INSTR};
  m_Pages[15].Fonts = {FONT_ASM_CODE, FONT_EXEC_COUNTERS};
  m_Pages[15].Colors = {COLOR_SYNTAX_IMMEDIATE, COLOR_SYNTAX_LABEL, COLOR_SYNTAX_MNEMONIC, COLOR_SYNTAX_REGISTER,
                        COLOR_ASM_LABEL_BACKG};
  m_Pages[16].Fonts = {FONT_SRC_CODE, FONT_SRC_ASM_CODE, FONT_LINE_NUMBERS, FONT_EXEC_COUNTERS};
  m_Pages[16].Colors = {COLOR_CALL_SITE_ACTIVE, COLOR_CALL_SITE_INACTIVE, COLOR_PC_ACTIVE,
                        COLOR_PC_INACTIVE,      COLOR_SYNTAX_KEYWORD,     COLOR_SYNTAX_DIRECTIVE,
                        COLOR_SYNTAX_STRING,    COLOR_SYNTAX_COMMENT,     COLOR_SYNTAX_TEXT};
  m_Pages[17].Fonts = {FONT_ITEM_NAME, FONT_ITEM_VALUE};
  m_Pages[17].Colors = {COLOR_CHANGE_LEVEL_1_BG,     COLOR_CHANGE_LEVEL_2_BG,      COLOR_CHANGE_LEVEL_3_BG,
                        COLOR_CHANGE_LEVEL_1_FG,     COLOR_CHANGE_LEVEL_2_FG,      COLOR_CHANGE_LEVEL_3_FG,
                        COLOR_TABLE_GRID_LINES,      COLOR_SYMBOL_GLOBAL_VAR,      COLOR_SYMBOL_LOCAL_VAR,
                        COLOR_SYMBOL_CONSTANT,       COLOR_SYMBOL_MEMBER,          COLOR_SYMBOL_FUNCTION,
                        COLOR_PROGRESS_BAR_PROGRESS, COLOR_PROGRESS_BAR_REMAINING, COLOR_TABLE_FILTER_MATCH};
}

// Creates the widgets and the tree but puts no ids into the boxes, which Init does afterwards. The
// widgets get object names, by which style sheets and lookups can find them.
void CPreferencesDialog::SetupForm()
{
  setObjectName("PreferencesDialog");
  setWindowTitle(tr("Preferences"));
  setWindowIcon(GetIcon("user--pencil.png"));
  setWindowModality(Qt::ApplicationModal);
  resize(671, 355);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(7);
  layout->setContentsMargins(9, 10, 9, 7);

  splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName("splitter");
  frameTree = CreateFrame("frameTree", splitter);
  frameTree->setAutoFillBackground(true);
  auto* treeLayout = new QGridLayout(frameTree);
  treeLayout->setContentsMargins(3, 3, 3, 3);
  treeLayout->setSpacing(7);
  treeWidget = new QTreeWidget(frameTree);
  treeWidget->setObjectName("treeWidget");
  treeWidget->setHeaderHidden(true);
  treeWidget->setIconSize(QSize(24, 24));
  treeWidget->setTextElideMode(Qt::ElideRight);
  treeWidget->setMinimumWidth(210);
  treeWidget->setFrameShape(QFrame::NoFrame);
  treeLayout->addWidget(treeWidget, 0, 0);

  frameSettings = CreateFrame("frameSettings", splitter);
  auto* settingsLayout = new QVBoxLayout(frameSettings);
  settingsLayout->setSpacing(0);
  settingsLayout->setContentsMargins(0, 0, 0, 0);
  frameTitle = CreateFrame("frameTitle", frameSettings);
  auto* titleLayout = new QHBoxLayout(frameTitle);
  titleLayout->setSpacing(7);
  titleLayout->setContentsMargins(25, 15, 11, 18);
  labelPixmap = new QLabel(frameTitle);
  labelPixmap->setObjectName("labelPixmap");
  labelPixmap->setPixmap(GetPixmap("gear.png", true));
  // The title texts set here last only until the first tree selection, when UpdateTitle replaces
  // them and hides the icon label.
  labelTitle1 = new QLabel(tr("General"), frameTitle);
  labelTitle1->setObjectName("labelTitle1");
  labelSeparator = new QLabel("->", frameTitle);
  labelSeparator->setObjectName("labelSeparator");
  QFont courier = labelSeparator->font();
  courier.setFamily("Courier");
  labelSeparator->setFont(courier);
  labelTitle2 = new QLabel(tr("Source Viewer"), frameTitle);
  labelTitle2->setObjectName("labelTitle2");
  titleLayout->addWidget(labelPixmap);
  titleLayout->addWidget(labelTitle1);
  titleLayout->addWidget(labelSeparator);
  titleLayout->addWidget(labelTitle2);
  titleLayout->addStretch();
  settingsLayout->addWidget(frameTitle);
  auto* line = CreateFrame("line", frameSettings, QFrame::HLine, QFrame::Sunken);
  settingsLayout->addWidget(line);
  stackedWidget = new QStackedWidget(frameSettings);
  stackedWidget->setObjectName("stackedWidget");
  settingsLayout->addWidget(stackedWidget);
  layout->addWidget(splitter);

  QWidget* appearanceFrame = nullptr;
  for (int i = 0; i < kPageCount; ++i) {
    auto* page = new QWidget(stackedWidget);
    page->setObjectName(QString("page_%1").arg(i));
    // Three kinds of page come out of this loop. Pages 1 to 12 get a variable box, page 10 getting
    // two; pages 14 to 17 get a font box above a colour box; 0 and 13 stay blank.
    if (i >= 1 && i <= 12) {
      QVBoxLayout* pageLayout = NewPageLayout(page, 7, true);
      if (i == kTableWindowsPage) {
        // Made before the general box so that it comes first among the page's children; Init tells
        // the two apart by that order alone.
        auto* chars = new CVariableBox(page);
        chars->setTitle(tr("Show Character Value"));
        pageLayout->addWidget(chars);
      }
      pageLayout->addWidget(new CVariableBox(page));
      // The expanding spacer takes the spare height and keeps the boxes at the top of the page.
      pageLayout->addItem(new QSpacerItem(20, 300, QSizePolicy::Minimum, QSizePolicy::Expanding));
    } else if (i >= 14) {
      QVBoxLayout* pageLayout = NewPageLayout(page, 14, false);
      QFrame* frame = CreateFrame(QString("frame_%1").arg(i), page);
      QVBoxLayout* frameLayout = NewPageLayout(frame, 7, true);
      auto* fonts = new CFontBox(frame);
      fonts->setFlat(true);
      auto* colors = new CColorBox(frame);
      colors->setFlat(true);
      frameLayout->addWidget(fonts);
      frameLayout->addWidget(colors);
      pageLayout->addWidget(frame);
      pageLayout->addItem(new QSpacerItem(20, 60, QSizePolicy::Minimum, QSizePolicy::Expanding));
      if (i == 14)
        appearanceFrame = frame;
    }
    // Pages are added in number order, blank ones included, which makes the stack index equal to
    // the page number. OnCurrentTreeItemChanged and SaveRecentPage depend on it.
    stackedWidget->addWidget(page);
  }

  // The tree, groups with their pages in tree order.
  QTreeWidgetItem* group = nullptr;
  for (const PageName& p : kTreeOrder) {
    // A row without a name becomes a top-level item and then the parent of the rows after it,
    // until the next such row.
    QTreeWidgetItem* item = *p.name ? new QTreeWidgetItem(group) : new QTreeWidgetItem(treeWidget);
    item->setText(0, QString::fromLatin1(*p.name ? p.name : p.group));
    item->setIcon(0, GetIcon(kPageIcons[p.page]));
    if (!*p.name)
      group = item;
  }

  buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttonBox->setObjectName("buttonBox");
  layout->addWidget(buttonBox);
  if (appearanceFrame) {
    // Tab moves from the frame of page 14 to the button box and from there to the tree.
    setTabOrder(appearanceFrame, buttonBox);
    setTabOrder(buttonBox, treeWidget);
  }
}

// Builds the form, then gives every box the ids of its page. SetupForm has to run first, since the
// code after it uses the tree, the frame and the stack.
void CPreferencesDialog::Init()
{
  SetupForm();
  ApplyDialogStyle(this);
  LinkWindowActions(this);
  // Frame and tree read as one surface.
  QPalette palette = frameTree->palette();
  // Copied for each colour group, so the frame still matches the tree when the window is inactive
  // or disabled.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::Window, treeWidget->palette().color(group, QPalette::Base));
  frameTree->setPalette(palette);
  // Bounded by both the stack and the page list, so a difference in length cannot index past
  // either.
  for (int i = 0; i < stackedWidget->count() && i < m_Pages.size(); ++i) {
    const PREF_PAGE_INFO& info = m_Pages[i];
    QWidget* page = stackedWidget->widget(i);
    const QList<CVariableBox*> boxes = page->findChildren<CVariableBox*>();
    // For page 10 the ten ids split into 0 to 5 for the first box and 6 to 9 for the second. On
    // any other page each variable box found gets the whole list.
    if (i == kTableWindowsPage && boxes.size() >= 2) {
      boxes[0]->SetVariables(info.SysVars.mid(0, kFirstBoxCountOfTableWindows));
      boxes[1]->SetVariables(info.SysVars.mid(kFirstBoxCountOfTableWindows, kMaxSecondBoxCount));
    } else {
      for (CVariableBox* box : boxes)
        box->SetVariables(info.SysVars);
    }
    for (CFontBox* box : page->findChildren<CFontBox*>())
      box->UpdateItems(info.Fonts);
    for (CColorBox* box : page->findChildren<CColorBox*>())
      box->UpdateItems(info.Colors);
  }
  setFocusProxy(buttonBox);
}

void CPreferencesDialog::InitConnections()
{
  // The dialog filters its own events, so eventFilter sees them before the dialog's normal
  // handling.
  installEventFilter(this);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &CPreferencesDialog::OnButtonCloseClicked);
  // The Close button has the reject role, so this is the signal it sends; both signals lead to the
  // same slot.
  connect(buttonBox, &QDialogButtonBox::rejected, this, &CPreferencesDialog::OnButtonCloseClicked);
  connect(treeWidget, &QTreeWidget::currentItemChanged, this, &CPreferencesDialog::OnCurrentTreeItemChanged);
}

void CPreferencesDialog::LoadRecentPage()
{
  // The fallback of -1 reads as 0xFFFFFFFF when unsigned, which stands for no stored page and
  // selects page 1, Application. A stored 16 is taken as it is. A number that no page has finds no
  // tree item later, and showEvent then selects nothing.
  const U32 page = GetSetting(kPreferencesGroups, kRecentPageKey, -1).toUInt();
  m_RecentPageID = page == 0xFFFFFFFFu ? 1 : static_cast<int>(page);
}

void CPreferencesDialog::SaveRecentPage()
{
  SetSetting(kPreferencesGroups, kRecentPageKey, stackedWidget->currentIndex());
}

// Finds the page from the item's text and its parent's. The group has to be compared too, because
// Table Windows is page 10 under General but 17 under Appearance. The tree texts are the table's
// own untranslated strings, and translating them would break the match. Gives -1 for no item or an
// unknown group.
int CPreferencesDialog::GetPageIndex(const QTreeWidgetItem* item)
{
  if (!item)
    return -1;
  const QTreeWidgetItem* parent = item->parent();
  const QString group = parent ? parent->text(0) : item->text(0);
  const QString page = parent ? item->text(0) : QString();
  if (group != QLatin1String("General") && group != QLatin1String("Appearance"))
    return -1;
  for (const PageName& p : kTreeOrder) {
    if (group == QLatin1String(p.group) && *p.name && page == QLatin1String(p.name))
      return p.page;
  }
  // Reached by a group item itself, and by a child whose name is not in the table; both open the
  // group's page.
  return group == QLatin1String("General") ? kGeneralPage : kAppearancePage;
}

// itemBelow follows the tree as displayed and enters expanded groups only, which is why the
// constructor expands them all. Null when no item reached has the page.
QTreeWidgetItem* CPreferencesDialog::FindTreeItem(int page) const
{
  for (QTreeWidgetItem* item = treeWidget->topLevelItem(0); item; item = treeWidget->itemBelow(item)) {
    if (GetPageIndex(item) == page)
      return item;
  }
  return nullptr;
}

// A page under a group reads as group, arrow, page; a group item shows its own text alone, with
// the arrow hidden. The item must not be null.
void CPreferencesDialog::UpdateTitle(const QTreeWidgetItem* item)
{
  if (item->parent()) {
    labelTitle1->setText(item->parent()->text(0));
    labelTitle2->setText(item->text(0));
    labelSeparator->show();
  } else {
    labelTitle1->setText(item->text(0));
    labelTitle2->clear();
    labelSeparator->hide();
  }
  labelPixmap->hide();
}

void CPreferencesDialog::OnCurrentTreeItemChanged(QTreeWidgetItem* current, QTreeWidgetItem*)
{
  // A null item, which the tree sends when nothing is current, gives -1 here and leaves the page
  // and title as they were.
  const int page = GetPageIndex(current);
  if (!current || page < 0)
    return;
  stackedWidget->setCurrentIndex(page);
  UpdateTitle(current);
}

void CPreferencesDialog::OnButtonCloseClicked()
{
  // Set before closing, so the result is in place when the dialog goes away. Closing because of a
  // font change does not set it.
  m_Result = 1;
  close();
}

// Closes the dialog with ApplicationFontChanged set, which lets a caller tell this from the Close
// button. The flag holds until the next showEvent clears it.
void CPreferencesDialog::OnApplicationFontChanged()
{
  ApplicationFontChanged = true;
  close();
}

bool CPreferencesDialog::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == this && event->type() == QEvent::ApplicationFontChange)
    OnApplicationFontChanged();
  // The event is passed on, so the font change still gets its usual handling.
  return CDialog::eventFilter(watched, event);
}

// Sizes the dialog from the widest page name in the application font. A widest name of 110 pixels
// gives a tree of 200, settings of 440 (2.2 times that, cut to a whole number) and a dialog width
// of 690.
void CPreferencesDialog::UpdateWidths()
{
  int widest = 0;
  for (const PREF_PAGE_INFO& info : m_Pages)
    widest = std::max(widest, GetTextWidth(FONT_APP, info.Name));
  const int tree = widest + 90;
  const int settings = static_cast<int>(2.2 * tree);
  // Fixing the width sets both minimum and maximum; lifting the maximum just below leaves the
  // minimum, so the splitter can widen either pane but not shrink it under its computed width.
  frameTree->setFixedWidth(tree);
  frameSettings->setFixedWidth(settings);
  frameTree->setMaximumWidth(QWIDGETSIZE_MAX);
  frameSettings->setMaximumWidth(QWIDGETSIZE_MAX);
  // Only the layouts settle here: a timer run from inside showEvent could
  // close the dialog before its modal loop begins, which then never ends.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // A height of 0 is raised to the smallest the layout allows, so the dialog opens no taller than
  // its content needs.
  resize(tree + settings + 50, 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void CPreferencesDialog::showEvent(QShowEvent* event)
{
  ApplicationFontChanged = false;
  // The final size has to be known before centring, or the dialog would be placed by its old one.
  UpdateWidths();
  CenterOnParent(this);
  if (QTreeWidgetItem* item = FindTreeItem(m_RecentPageID))
    treeWidget->setCurrentItem(item);
  treeWidget->setFocus();
  CDialog::showEvent(event);
}
