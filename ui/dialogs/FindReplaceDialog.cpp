/*
 * Builds the find dialog, keeps its options in step with the stored settings, and starts searches.
 * The controls write into the search object through their slots, and the searches read only that
 * object and a few flags, never the controls' own state for the options. Find Next and Find Prev
 * go out as commands, while Find All runs here and fills the results window. The dialog also
 * remembers its place as an anchor and an offset relative to the main window, so it can follow
 * that window and reopen in the same spot. Settings are read at construction and written at
 * destruction.
 */
#include "ui/dialogs/FindReplaceDialog.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/SettingsStore.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "ui/dialogs/FindResultsWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/StatusBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

CFindReplaceDialog* g_findDialog = nullptr;

// Reading and writing both go through this one group path, so a key saved by WriteSettings is
// found again by ReadSettings.
const QStringList& SettingsGroups()
{
  static const QStringList groups{QStringLiteral("AppData"), QStringLiteral("FindReplaceDialog")};
  return groups;
}

QFrame* MakeLine(QWidget* parent, const char* name)
{
  auto* line = new QFrame(parent);
  line->setObjectName(QString::fromLatin1(name));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QCheckBox* MakeCheckBox(QWidget* parent, QLayout* layout, const char* name, const char* text)
{
  auto* box = new QCheckBox(QString::fromLatin1(text), parent);
  box->setObjectName(QString::fromLatin1(name));
  layout->addWidget(box);
  return box;
}

// A toggle label and its caption in a frame of their own.
QLabel* MakeToggle(QWidget* parent, QLayout* layout, const char* frameName, const char* buttonName,
                   const char* labelName, const char* text)
{
  QFrame* frame = CreateFrame(QString::fromLatin1(frameName), parent);
  auto* row = new QHBoxLayout(frame);
  row->setSpacing(0);
  row->setContentsMargins(4, 0, 0, 0);
  // Only this icon label is returned. A QLabel has no clicked signal, so the constructor installs
  // an event filter on it to catch the mouse press; the caption beside it does not react.
  auto* button = new QLabel(frame);
  button->setObjectName(QString::fromLatin1(buttonName));
  // The closed icon is just a starting value; UpdateOptionFrames sets the icon that fits the
  // stored state.
  button->setPixmap(GetPixmap(QStringLiteral("toggle-expand.png"), false));
  auto* label = new QLabel(QString::fromLatin1(text), frame);
  label->setObjectName(QString::fromLatin1(labelName));
  row->addWidget(button);
  row->addWidget(label, 1);
  layout->addWidget(frame);
  return button;
}

}  // namespace

CFindReplaceDialog* CFindReplaceDialog::Instance()
{
  // Made on first use. The destructor resets the pointer, so a call after the dialog is deleted
  // makes a new one, which reads the settings again.
  if (!g_findDialog)
    g_findDialog = new CFindReplaceDialog;
  return g_findDialog;
}

bool CFindReplaceDialog::Exists()
{
  // Lets a caller ask for the dialog without creating it as Instance would.
  return g_findDialog != nullptr;
}

CFindReplaceDialog::CFindReplaceDialog() : CDialog(FindMainWindow())
{
  // The form comes first, because everything below works on the widgets it creates.
  BuildForm();
  SetFontRecursive(this, GetFont(FONT_APP));
  ApplyDialogStyle(this);
  setWindowTitle(QStringLiteral("Find Text"));
  setFocusProxy(comboBoxFindWhat);
  // removeTab takes the page off the tab bar but does not delete it, so the page remains a hidden
  // widget.
  tabWidget->removeTab(tabWidget->indexOf(tabWidget->findChild<QWidget*>(QStringLiteral("tabReplace"))));
  LinkWindowActions(this);
  // All four buttons get the width of the widest. This must follow the font change above, since
  // the size hints depend on the font.
  int width = 0;
  for (QPushButton* b : {buttonFindPrev, buttonFindNext, buttonFindAll, buttonClose})
    width = std::max(width, b->sizeHint().width());
  for (QPushButton* b : {buttonFindPrev, buttonFindNext, buttonFindAll, buttonClose})
    b->setMinimumWidth(width);
  // The completer of an editable combo box ignores case by default, and could then complete typed
  // text to a history entry that differs only in case.
  if (comboBoxFindWhat->completer())
    comboBoxFindWhat->completer()->setCaseSensitivity(Qt::CaseSensitive);

  // The slots are connected before the settings are loaded, so filling the controls below already
  // runs them; UpdateControls and the history flag are written with that in mind.
  connect(buttonFindPrev, &QPushButton::clicked, this, &CFindReplaceDialog::OnButtonFindPrevClicked);
  connect(buttonFindNext, &QPushButton::clicked, this, &CFindReplaceDialog::OnButtonFindNextClicked);
  connect(buttonFindAll, &QPushButton::clicked, this, &CFindReplaceDialog::OnButtonFindAllClicked);
  connect(buttonClose, &QPushButton::clicked, this, &CFindReplaceDialog::OnButtonCloseClicked);
  connect(checkBoxMatchWholeWord, &QCheckBox::stateChanged, this,
          &CFindReplaceDialog::OnCheckboxMatchWholeWordStateChanged);
  connect(checkBoxMatchCase, &QCheckBox::stateChanged, this, &CFindReplaceDialog::OnCheckboxMatchCaseStateChanged);
  connect(checkBoxSearchAsmCode, &QCheckBox::stateChanged, this,
          &CFindReplaceDialog::OnCheckboxSearchAsmCodeStateChanged);
  connect(checkBoxUseRegexp, &QCheckBox::stateChanged, this, &CFindReplaceDialog::OnCheckboxUseRegexpStateChanged);
  connect(checkBoxShowFilePaths, &QCheckBox::stateChanged, this,
          &CFindReplaceDialog::OnCheckboxShowFilePathsStateChanged);
  // Picking a history entry and typing both end in the same slot, which reads the field's current
  // text.
  connect(comboBoxFindWhat, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &CFindReplaceDialog::OnComboboxFindWhatTextChanged);
  connect(comboBoxFindWhat->lineEdit(), &QLineEdit::textChanged, this,
          &CFindReplaceDialog::OnComboboxFindWhatTextChanged);
  connect(comboBoxLookIn, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &CFindReplaceDialog::OnComboboxLookInTextChanged);
  buttonFindOptions->installEventFilter(this);
  buttonResultOptions->installEventFilter(this);
  comboBoxFindWhat->installEventFilter(this);
  // The field's key presses reach its line edit first.
  comboBoxFindWhat->lineEdit()->installEventFilter(this);
  if (MainWindow())
    MainWindow()->installEventFilter(this);

  // Settings go into the members first, and only then do the two update calls bring the controls
  // and the option frames in line with them.
  ReadSettings();
  // Index -1 means that no document is current yet.
  m_Search.DocIndex = -1;
  m_Search.SearchPos = QPoint(0, 0);
  UpdateControls();
  UpdateOptionFrames();
}

CFindReplaceDialog::~CFindReplaceDialog()
{
  // The history is read from the combo box, which still exists here: child widgets are destroyed
  // later, by the base class destructor.
  WriteSettings();
  if (g_findDialog == this)
    g_findDialog = nullptr;
}

void CFindReplaceDialog::BuildForm()
{
  setObjectName(QStringLiteral("FindReplaceDialog"));
  resize(276, 379);
  setWindowIcon(GetIcon(QStringLiteral("document-search-result.png")));
  auto* verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(1);
  verticalLayout->setContentsMargins(0, 3, 0, 0);

  tabWidget = new QTabWidget(this);
  tabWidget->setObjectName(QStringLiteral("tabWidget"));
  tabWidget->setTabPosition(QTabWidget::North);
  tabWidget->setTabShape(QTabWidget::Triangular);
  tabWidget->setUsesScrollButtons(false);
  tabWidget->setDocumentMode(true);
  // The pages need no parent here, as addTab hands them to the tab widget.
  auto* tabFind = new QWidget;
  tabFind->setObjectName(QStringLiteral("tabFind"));
  auto* tabReplace = new QWidget;
  tabReplace->setObjectName(QStringLiteral("tabReplace"));
  tabWidget->addTab(tabFind, QStringLiteral("Find"));
  tabWidget->addTab(tabReplace, QStringLiteral("Replace"));
  auto* findLayout = new QVBoxLayout(tabFind);
  findLayout->setSpacing(0);
  findLayout->setContentsMargins(0, 0, 0, 0);
  findLayout->addWidget(MakeLine(tabFind, "line_2"));

  QFrame* frameFindLook = CreateFrame(QStringLiteral("frameFindLook"), tabFind);
  auto* lookLayout = new QVBoxLayout(frameFindLook);
  lookLayout->setSpacing(3);
  lookLayout->setContentsMargins(9, 0, 7, 9);
  auto* labelFindWhat = new QLabel(QStringLiteral("Find what:"), frameFindLook);
  labelFindWhat->setObjectName(QStringLiteral("labelFindWhat"));
  comboBoxFindWhat = new QComboBox(frameFindLook);
  comboBoxFindWhat->setObjectName(QStringLiteral("comboBoxFindWhat"));
  comboBoxFindWhat->setEditable(true);
  // Return must not add entries by itself; AddToHistory alone decides what enters the list and
  // where.
  comboBoxFindWhat->setInsertPolicy(QComboBox::NoInsert);
  auto* labelLookIn = new QLabel(QStringLiteral("Look in:"), frameFindLook);
  labelLookIn->setObjectName(QStringLiteral("labelLookIn"));
  comboBoxLookIn = new QComboBox(frameFindLook);
  comboBoxLookIn->setObjectName(QStringLiteral("comboBoxLookIn"));
  // The order matters: the entry's index is what LookIn holds and what the settings store.
  comboBoxLookIn->addItems(
      {QStringLiteral("Current Document"), QStringLiteral("All Open Documents"), QStringLiteral("Current Project")});
  for (QWidget* w : {static_cast<QWidget*>(labelFindWhat), static_cast<QWidget*>(comboBoxFindWhat),
                     static_cast<QWidget*>(labelLookIn), static_cast<QWidget*>(comboBoxLookIn)})
    lookLayout->addWidget(w);
  findLayout->addWidget(frameFindLook);

  buttonFindOptions = MakeToggle(tabFind, findLayout, "frameFindOptionsButton", "buttonFindOptions",
                                 "labelFindOptions", "Find Options");
  frameFindOptions = CreateFrame(QStringLiteral("frameFindOptions"), tabFind);
  auto* optionsLayout = new QVBoxLayout(frameFindOptions);
  optionsLayout->setSpacing(3);
  optionsLayout->setContentsMargins(10, 0, 0, 5);
  optionsLayout->setSizeConstraint(QLayout::SetMaximumSize);
  optionsLayout->addWidget(MakeLine(frameFindOptions, "separatorFindOptions"));
  QFrame* frame = CreateFrame(QStringLiteral("frame"), frameFindOptions);
  auto* boxes = new QVBoxLayout(frame);
  boxes->setSpacing(3);
  boxes->setContentsMargins(8, 4, 0, 0);
  checkBoxMatchCase = MakeCheckBox(frame, boxes, "checkBoxMatchCase", "Match Case");
  checkBoxMatchWholeWord = MakeCheckBox(frame, boxes, "checkBoxMatchWholeWord", "Match Whole Word");
  checkBoxSearchAsmCode = MakeCheckBox(frame, boxes, "checkBoxSearchAsmCode", "Search Inline Asembly Code");
  checkBoxUseRegexp = MakeCheckBox(frame, boxes, "checkBoxUseRegexp", "Use Regular Expressions");
  optionsLayout->addWidget(frame);
  findLayout->addWidget(frameFindOptions);

  buttonResultOptions = MakeToggle(tabFind, findLayout, "frameResultOptionsButton", "buttonResultOptions",
                                   "labelResultOptions", "Result Options");
  frameResultOptions = CreateFrame(QStringLiteral("frameResultOptions"), tabFind);
  auto* resultLayout = new QVBoxLayout(frameResultOptions);
  resultLayout->setSpacing(0);
  resultLayout->setContentsMargins(10, 0, 0, 0);
  resultLayout->setSizeConstraint(QLayout::SetMaximumSize);
  resultLayout->addWidget(MakeLine(frameResultOptions, "SeparatorResultOptions"));
  QFrame* frame2 = CreateFrame(QStringLiteral("frame_2"), frameResultOptions);
  auto* resultBoxes = new QVBoxLayout(frame2);
  resultBoxes->setContentsMargins(8, 4, 0, 0);
  checkBoxShowFilePaths = MakeCheckBox(frame2, resultBoxes, "checkBoxShowFilePaths", "Show Filepaths");
  // Set before the slots are connected, so it changes no member; UpdateControls later applies the
  // stored choice.
  checkBoxShowFilePaths->setChecked(true);
  resultLayout->addWidget(frame2);
  findLayout->addWidget(frameResultOptions);
  // The tall expanding spacer takes up the free height, so the option groups stay packed at the
  // top when a frame is hidden.
  findLayout->addItem(new QSpacerItem(20, 5000, QSizePolicy::Minimum, QSizePolicy::Expanding));
  verticalLayout->addWidget(tabWidget);
  verticalLayout->addWidget(MakeLine(this, "line"));

  QFrame* frameButtons = CreateFrame(QStringLiteral("frameButtons"), this);
  auto* grid = new QGridLayout(frameButtons);
  grid->setObjectName(QStringLiteral("gridLayout_2"));
  grid->setHorizontalSpacing(7);
  grid->setVerticalSpacing(5);
  grid->setContentsMargins(7, 7, 7, 5);
  auto makeButton = [frameButtons](const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), frameButtons);
    b->setObjectName(QString::fromLatin1(name));
    // Inside a dialog push buttons are auto-default and would answer Return themselves. That key
    // is handled in eventFilter instead.
    b->setAutoDefault(false);
    return b;
  };
  buttonFindPrev = makeButton("buttonFindPrev", "Find &Prev");
  buttonFindNext = makeButton("buttonFindNext", "Find &Next");
  // Setting a button's text resets its shortcut, so the shortcut has to be assigned after
  // makeButton has set the text.
  buttonFindNext->setShortcut(QKeySequence(QStringLiteral("F3")));
  buttonFindNext->setToolTip(QStringLiteral("Next match (F3)"));
  buttonFindAll = makeButton("buttonFindAll", "Find &All");
  buttonFindAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
  buttonClose = makeButton("buttonClose", "&Close");
  grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
  grid->addWidget(buttonFindPrev, 0, 1);
  grid->addWidget(buttonFindNext, 0, 2);
  grid->addWidget(buttonFindAll, 0, 3);
  grid->addWidget(buttonClose, 1, 3);
  verticalLayout->addWidget(frameButtons);

  // Each call places its second widget right after its first, so the chain must be built in this
  // order: Find Next, Find All, Close, the tabs, the find field, the look-in box.
  setTabOrder(buttonFindNext, buttonFindAll);
  setTabOrder(buttonFindAll, buttonClose);
  setTabOrder(buttonClose, tabWidget);
  setTabOrder(tabWidget, comboBoxFindWhat);
  setTabOrder(comboBoxFindWhat, comboBoxLookIn);
}

// ---- Settings ----

void CFindReplaceDialog::ReadSettings()
{
  const QStringList& g = SettingsGroups();
  QStringList history = GetSetting(g, QStringLiteral("SearchHistory"), QStringList()).toStringList();
  // The first of equal entries is kept, which is the newest, since new texts are inserted at the
  // top.
  history.removeDuplicates();
  // Clearing and filling the box changes its current text. The flag keeps the slot from taking
  // those passing values as the find text.
  m_HistoryUpdating = true;
  comboBoxFindWhat->clear();
  comboBoxFindWhat->addItems(history);
  m_HistoryUpdating = false;
  comboBoxFindWhat->setMinimumWidth(50);
  // The fallback values apply when nothing is stored yet: both option frames closed, the search
  // options off and file paths shown.
  m_FindOptionsVisible = GetSetting(g, QStringLiteral("FindOptionsVisible"), false).toBool();
  m_ResultOptionsVisible = GetSetting(g, QStringLiteral("ResultOptionsVisible"), false).toBool();
  m_Search.MatchWholeWord = GetSetting(g, QStringLiteral("MatchWholeWordChecked"), false).toBool();
  m_Search.SearchInlineAsmCode = GetSetting(g, QStringLiteral("SearchInlineAsmCode"), false).toBool();
  m_Search.MatchCase = GetSetting(g, QStringLiteral("MatchCaseChecked"), false).toBool();
  m_Search.UseRegexp = GetSetting(g, QStringLiteral("UseRegexpChecked"), false).toBool();
  m_ShowFilePaths = GetSetting(g, QStringLiteral("ShowFilePaths"), true).toBool();
  m_Search.FindWhat = GetSetting(g, QStringLiteral("FindWhatText"), QString()).toString();
  // A zero offset doubles as "no stored place"; showEvent then centres the dialog.
  m_AnchorOffset = GetSetting(g, QStringLiteral("AnchorOffset"), QPointF(0, 0)).toPointF();
  m_Anchor = GetSetting(g, QStringLiteral("Anchor"), 0).toInt();
  m_Search.LookIn = GetSetting(g, QStringLiteral("LookInText"), 0).toInt();
}

void CFindReplaceDialog::WriteSettings() const
{
  const QStringList& g = SettingsGroups();
  SetSetting(g, QStringLiteral("FindOptionsVisible"), m_FindOptionsVisible);
  SetSetting(g, QStringLiteral("ResultOptionsVisible"), m_ResultOptionsVisible);
  SetSetting(g, QStringLiteral("MatchWholeWordChecked"), m_Search.MatchWholeWord);
  SetSetting(g, QStringLiteral("SearchInlineAsmCode"), m_Search.SearchInlineAsmCode);
  SetSetting(g, QStringLiteral("MatchCaseChecked"), m_Search.MatchCase);
  SetSetting(g, QStringLiteral("UseRegexpChecked"), m_Search.UseRegexp);
  SetSetting(g, QStringLiteral("ShowFilePaths"), m_ShowFilePaths);
  SetSetting(g, QStringLiteral("FindWhatText"), m_Search.FindWhat);
  SetSetting(g, QStringLiteral("LookInText"), m_Search.LookIn);
  SetSetting(g, QStringLiteral("AnchorOffset"), m_AnchorOffset);
  SetSetting(g, QStringLiteral("Anchor"), m_Anchor);
  // Saved from top to bottom as the box shows it, so the order is the same after ReadSettings adds
  // the items back.
  SetSetting(g, QStringLiteral("SearchHistory"), GetComboBoxItems(comboBoxFindWhat));
}

// ---- Controls ----

void CFindReplaceDialog::SetLookIn(int choice)
{
  // The member takes the value even when the box has no such entry; the box then keeps its
  // selection.
  m_Search.LookIn = choice;
  if (choice >= 0 && choice < comboBoxLookIn->count())
    comboBoxLookIn->setCurrentIndex(choice);
}

void CFindReplaceDialog::SetFindText(const QString& text)
{
  // Set directly as well, because setText emits no signal when the field already holds this text.
  m_Search.FindWhat = text;
  comboBoxFindWhat->lineEdit()->setText(text);
}

void CFindReplaceDialog::UpdateControls()
{
  // Copies of the members: each box's slot writes its member back.
  const CTextSearch s = m_Search;
  const bool showPaths = m_ShowFilePaths;
  checkBoxMatchWholeWord->setChecked(s.MatchWholeWord);
  checkBoxSearchAsmCode->setChecked(s.SearchInlineAsmCode);
  checkBoxMatchCase->setChecked(s.MatchCase);
  checkBoxUseRegexp->setChecked(s.UseRegexp);
  checkBoxShowFilePaths->setChecked(showPaths);
  comboBoxFindWhat->lineEdit()->setText(s.FindWhat);
  // The slot has just written the field's text into the member; the saved copy is put back so the
  // member ends as it began.
  m_Search.FindWhat = s.FindWhat;
  if (s.LookIn >= 0 && s.LookIn < comboBoxLookIn->count())
    comboBoxLookIn->setCurrentIndex(s.LookIn);
  // Same for the index: with a stored 5 and three entries the box stays as it is and the member
  // remains 5.
  m_Search.LookIn = s.LookIn;
}

void CFindReplaceDialog::UpdateOptionFrames()
{
  // The two flags are the only source for the frames and their icons, so whoever changes a flag
  // must call this afterwards.
  frameFindOptions->setVisible(m_FindOptionsVisible);
  frameResultOptions->setVisible(m_ResultOptionsVisible);
  const auto pixmap = [](bool open) {
    return GetPixmap(open ? QStringLiteral("toggle.png") : QStringLiteral("toggle-expand.png"), false);
  };
  buttonFindOptions->setPixmap(pixmap(m_FindOptionsVisible));
  buttonResultOptions->setPixmap(pixmap(m_ResultOptionsVisible));
}

QString CFindReplaceDialog::GetSummaryText() const
{
  // Gives the heading of a Find All run, for example: Find all 'foo', Match Case, Show filepaths,
  // Current Document. Options that are off are left out.
  QString text = QStringLiteral("Find all '") + m_Search.FindWhat + QLatin1Char('\'');
  if (m_Search.MatchCase)
    text += QStringLiteral(", Match Case");
  if (m_Search.MatchWholeWord)
    text += QStringLiteral(", Whole Word");
  if (m_Search.SearchInlineAsmCode)
    text += QStringLiteral(", Include Inline Assembly Code");
  if (m_Search.UseRegexp)
    text += QStringLiteral(", Use Regexp");
  if (m_ShowFilePaths)
    text += QStringLiteral(", Show filepaths");
  return text + QStringLiteral(", ") + comboBoxLookIn->currentText();
}

// ---- Slots ----

void CFindReplaceDialog::OnComboboxFindWhatTextChanged()
{
  // While the history list is being changed the field may briefly show another entry, which must
  // not replace the find text.
  if (!m_HistoryUpdating)
    m_Search.FindWhat = comboBoxFindWhat->currentText();
}

void CFindReplaceDialog::OnComboboxFindWhatReturnPressed()
{
  OnButtonFindNextClicked();
}

void CFindReplaceDialog::OnComboboxLookInTextChanged()
{
  m_Search.LookIn = comboBoxLookIn->currentIndex();
}

void CFindReplaceDialog::OnCheckboxMatchWholeWordStateChanged()
{
  m_Search.MatchWholeWord = checkBoxMatchWholeWord->isChecked();
}

void CFindReplaceDialog::OnCheckboxMatchCaseStateChanged()
{
  m_Search.MatchCase = checkBoxMatchCase->isChecked();
}

void CFindReplaceDialog::OnCheckboxSearchAsmCodeStateChanged()
{
  m_Search.SearchInlineAsmCode = checkBoxSearchAsmCode->isChecked();
}

void CFindReplaceDialog::OnCheckboxUseRegexpStateChanged()
{
  m_Search.UseRegexp = checkBoxUseRegexp->isChecked();
}

void CFindReplaceDialog::OnCheckboxShowFilePathsStateChanged()
{
  m_ShowFilePaths = checkBoxShowFilePaths->isChecked();
}

void CFindReplaceDialog::OnButtonFindOptionsClicked()
{
  // Only the flag is flipped here; it is saved with the other settings when the dialog is
  // destroyed.
  m_FindOptionsVisible = !m_FindOptionsVisible;
  UpdateOptionFrames();
}

void CFindReplaceDialog::OnButtonResultOptionsClicked()
{
  m_ResultOptionsVisible = !m_ResultOptionsVisible;
  UpdateOptionFrames();
}

void CFindReplaceDialog::OnButtonFindNextClicked()
{
  // The slot has neither a file nor a cursor position, which a search from the cursor needs, so it
  // issues the command instead of calling FindInSourceWindow.
  PerformCommand(kSrcFindNext);
}

void CFindReplaceDialog::OnButtonFindPrevClicked()
{
  PerformCommand(kSrcFindPrev);
}

void CFindReplaceDialog::OnButtonCloseClicked()
{
  // Moves store the place already, but resizing the dialog or the main window can change their
  // relation without a move, so the place is taken once more before closing.
  StoreAnchorOffset();
  close();
}

// ---- Searching ----

void CFindReplaceDialog::FindInSourceWindow(const QString& text, const QString& filePath, const QPoint& cursorPos)
{
  // An empty text means "search again for the current find text"; if that is empty too, nothing
  // happens.
  if (!text.isEmpty())
    SetFindText(text);
  if (m_Search.FindWhat.isEmpty())
    return;
  const int len = m_Search.FindFrom(filePath, cursorPos);
  // A length below 1 counts as not found, so an empty match of a regular expression is not
  // announced.
  if (len < 1) {
    CStatusBar::Instance()->SetStatusMessage(QStringLiteral("no occurence of \"%1\" found.").arg(m_Search.FindWhat));
  } else {
    // The search object holds the document and position of the match after FindFrom, so the signal
    // reports those and not the arguments.
    emit MatchFound(m_Search.GetDocumentList().value(m_Search.DocIndex), m_Search.SearchPos, len);
  }
  // The text is remembered whether or not it was found.
  AddToHistory();
}

void CFindReplaceDialog::AddToHistory()
{
  // Both callers return early on an empty find text, so no empty entry gets in here.
  const QString text = m_Search.FindWhat;
  // A text already in the list keeps its old position and is not moved to the top.
  if (m_History.contains(text))
    return;
  // The flag must cover the insertion and the restoring of the field, since both can trigger the
  // slot that writes the find text.
  m_HistoryUpdating = true;
  m_History.append(text);
  comboBoxFindWhat->insertItem(0, text);
  // Inserting may change the current item; the field keeps the find text.
  comboBoxFindWhat->lineEdit()->setText(text);
  m_HistoryUpdating = false;
}

void CFindReplaceDialog::OnButtonFindAllClicked()
{
  if (m_Search.FindWhat.isEmpty())
    return;
  CFindResultsWindow* results = CFindResultsWindow::Instance();
  results->SetShowFilePaths(m_ShowFilePaths);
  results->Clear();
  // The summary goes in right after clearing, so it stands above the matches; the count is
  // appended as the last line.
  results->AppendLine(GetSummaryText());
  // The results window may have no dock, and then there is nothing to bring forward.
  if (CDockWindow* dock = results->GetDock()) {
    dock->show();
    dock->raise();
  }
  results->setFocus();
  // Find All does not continue from an earlier match, so the search state goes back to the start
  // first.
  m_Search.DocIndex = -1;
  m_Search.SearchPos = QPoint(0, 0);
  UpdateControls();
  m_Search.NextDocument();
  // Override cursors are stacked by Qt: this call must be paired with the restore below, and any
  // return added in between would leave the busy cursor on.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // Matches are handed to the results window through the callback as they are reported; the return
  // value is only used for the closing line.
  const int count = CTextSearch::FindAllInDocuments(m_Search.BuildRegExp(), m_Search.GetDocumentList(),
                                                    m_Search.SearchInlineAsmCode,
                                                    [](const FindResult& r) { CFindResultsWindow::AddResult(r); });
  results->ShowResults();
  results->AppendLine(QStringLiteral("Matching Lines: ") + QString::number(count));
  AddToHistory();
  QApplication::restoreOverrideCursor();
  // As with the Close button, the place is taken before the dialog closes.
  StoreAnchorOffset();
  close();
}

// ---- Placement ----

QPoint CFindReplaceDialog::AnchorPoint(const QRect& r, int anchor)
{
  // Anchors run clockwise from the top left: 0 top left, 1 top right, 2 bottom right, 3 bottom
  // left, 4 centre. Any other number, such as a bad stored one, acts as top left. QRect's right
  // and bottom are the last pixels inside, so a 100 by 50 rectangle at the origin has its anchor 2
  // at (99, 49).
  switch (anchor) {
    case 1: return QPoint(r.right(), r.top());
    case 2: return QPoint(r.right(), r.bottom());
    case 3: return QPoint(r.left(), r.bottom());
    case 4: return QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
    default: return r.topLeft();
  }
}

int CFindReplaceDialog::NearestAnchor(const QRect& mainRect, const QRect& frame)
{
  int best = 0;
  double bestLength = 0;
  for (int anchor = 0; anchor <= 4; ++anchor) {
    // Compares like with like: the dialog's corner with the same corner of the main window. Take a
    // 1000 by 800 main window and a 276 by 379 frame at (700, 50). Top left gives 700 + 50 = 750,
    // top right 24 + 50 = 74, bottom right 24 + 371 = 395, so anchor 1 wins. Both rectangles must
    // be in the same coordinates.
    const double length = (AnchorPoint(frame, anchor) - AnchorPoint(mainRect, anchor)).manhattanLength();
    // Strictly nearer only: corners in order win ties, the centre never does.
    if (anchor == 0 || length < bestLength) {
      best = anchor;
      bestLength = length;
    }
  }
  return best;
}

QRect CFindReplaceDialog::FrameInMainWindow() const
{
  // The frame includes the title bar and borders, which matches move(), as that also places the
  // frame. There must be a main window; the callers check for it.
  const QRect frame = frameGeometry();
  return QRect(MainWindow()->mapFromGlobal(frame.topLeft()), frame.size());
}

int CFindReplaceDialog::GetNearestAnchor()
{
  // Also updates the stored anchor. Without a main window the last one is returned unchanged.
  if (MainWindow())
    m_Anchor = NearestAnchor(MainWindow()->rect(), FrameInMainWindow());
  return m_Anchor;
}

void CFindReplaceDialog::StoreAnchorOffset()
{
  QWidget* main = MainWindow();
  if (!main)
    return;
  // This sets m_Anchor too, so the anchor and the offset computed from it stay a pair; an offset
  // is meaningless with another anchor.
  const int anchor = GetNearestAnchor();
  const QPoint d = AnchorPoint(FrameInMainWindow(), anchor) - AnchorPoint(main->rect(), anchor);
  // The offset is kept as a fraction of the main window's size, so it scales with it. In the
  // example of NearestAnchor the distance (-24, 50) becomes (-0.024, 0.0625). An empty width or
  // height would mean dividing by zero, so that part keeps its old value.
  if (main->width() > 0)
    m_AnchorOffset.setX(double(d.x()) / main->width());
  if (main->height() > 0)
    m_AnchorOffset.setY(double(d.y()) / main->height());
}

QPoint CFindReplaceDialog::GetAnchoredPos() const
{
  QWidget* main = MainWindow();
  // With no main window to relate to, the dialog stays where it is.
  if (!main)
    return pos();
  const QPoint p = AnchorPoint(main->rect(), m_Anchor);
  const QSize frame = frameGeometry().size();
  // The anchor point is found first, but move() wants the top left corner, so the distance between
  // the two within the frame is subtracted.
  const QPoint fromTopLeft = AnchorPoint(QRect(QPoint(0, 0), frame), m_Anchor);
  // Reverses StoreAnchorOffset. If the main window of that example grows to 1200 wide, x is 1199 -
  // 28.8 - 275 = 895.2, so the dialog goes to 895 and keeps near the right edge. The result is in
  // main window coordinates, and callers map it to the screen.
  const double x = p.x() + m_AnchorOffset.x() * main->width() - fromTopLeft.x();
  const double y = p.y() + m_AnchorOffset.y() * main->height() - fromTopLeft.y();
  // Rounding to the nearest pixel keeps a value like 894.9999 from slipping to 894, which would be
  // stored again after the move.
  return QPoint(int(std::lround(x)), int(std::lround(y)));
}

void CFindReplaceDialog::showEvent(QShowEvent* event)
{
  // QDialog places a dialog shown for the first time on its parent: that
  // move is not the user's and must not replace the stored place.
  const QPointF offset = m_AnchorOffset;
  const int anchor = m_Anchor;
  CDialog::showEvent(event);
  m_AnchorOffset = offset;
  m_Anchor = anchor;
  // By now the dialog counts as visible, so this move passes through moveEvent and stores the
  // place anew.
  if (MainWindow() && !m_AnchorOffset.isNull())
    move(MainWindow()->mapToGlobal(GetAnchoredPos()));
  else
    CenterOnParent(this);
  // With the old text selected, typing replaces it at once.
  comboBoxFindWhat->lineEdit()->selectAll();
  comboBoxFindWhat->setFocus();
  comboBoxFindWhat->setMinimumWidth(40);
}

void CFindReplaceDialog::moveEvent(QMoveEvent* event)
{
  CDialog::moveEvent(event);
  // Qt delivers the position the dialog was created at when it is first
  // shown, before showEvent: that is no move, and would replace the stored place.
  if (isVisible())
    StoreAnchorOffset();
}

bool CFindReplaceDialog::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::MouseButtonPress) {
    // The press is not consumed; it still goes on to the base class below.
    if (watched == buttonFindOptions)
      OnButtonFindOptionsClicked();
    else if (watched == buttonResultOptions)
      OnButtonResultOptionsClicked();
  }
  QWidget* main = MainWindow();
  // The main window is handled apart and returns early, so a Return pressed there never starts a
  // search from this dialog.
  if (main && watched == main) {
    if (event->type() == QEvent::Move) {
      // The stored offset still describes the old relation, so applying it to the moved window
      // makes the dialog follow. A dialog placed clear of the main window is left alone.
      const QPoint place = GetAnchoredPos();
      // Only where the dialog still overlaps the main window.
      if (QRect(place, frameGeometry().size()).intersects(main->rect()))
        move(main->mapToGlobal(place));
    }
    return CDialog::eventFilter(watched, event);
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      OnButtonFindNextClicked();
      // Consuming the key stops it at the line edit. Passed on, it could reach the combo box,
      // which has the same filter, and search a second time.
      return true;
    }
  }
  return CDialog::eventFilter(watched, event);
}
