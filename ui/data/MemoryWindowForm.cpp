/*
 * Builds the widgets, actions and tool bar of a memory window and wires their signals to the
 * window's handlers. Build creates the canvas, scroll bar and item editor first, then the actions
 * from a table, then the tool bar that shows some of them, and connects everything last, so
 * setting initial states runs no handler. The actions are stored in the window's own members,
 * while the widgets are handed back in the form. The remaining methods translate between the
 * refresh box's rows, its texts and milliseconds, with the last row standing for no refresh.
 */
#include "ui/data/MemoryWindowForm.h"

#include "core/NumberParse.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "ui/data/EditOverlay.h"
#include "ui/data/MemoryAddrBox.h"
#include "ui/data/MemoryWindow.h"
#include "ui/framework/TextEdit.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

namespace {

// One row of the action table. The member pointer tells BuildActions which field of the window
// receives the new action, so a row and a field are all a further action needs to exist; its
// handler is attached in Connect.
struct ActionSpec {
  QAction* CMemoryWindow::*member;
  const char* name;
  const char* text;
  const char* toolTip;
  const char* statusTip;  // null: the tool tip
  // An empty string gives an empty key sequence, which means no shortcut.
  const char* shortcut;
  // An empty string leaves the action without an icon; null is not allowed here, as the first
  // character is read.
  const char* icon;
  bool checkable;
  bool checked;
};

// The checked 1 byte rows set the initial look of the item size and access width choices. An
// ampersand in the text marks the menu mnemonic.
const ActionSpec kActions[] = {
  {&CMemoryWindow::actionMemoryView1ByteItems, "actionMemoryView1ByteItems", "Display &1 Byte Items",
   "Display 1 Byte Items", nullptr, "Ctrl+1", "notification-counter.png", true, true},
  {&CMemoryWindow::actionMemoryView2ByteItems, "actionMemoryView2ByteItems", "Display &2 Byte Items",
   "Display 2 Byte Items", nullptr, "Ctrl+2", "notification-counter-02.png", true, false},
  {&CMemoryWindow::actionMemoryView4ByteItems, "actionMemoryView4ByteItems", "Display &4 Byte Items",
   "Display 4 Byte Items", nullptr, "Ctrl+3", "notification-counter-04.png", true, false},
  {&CMemoryWindow::actionMemoryAccess1ByteItems, "actionMemoryAccess1ByteItems", "&Access 1 Byte Items",
   "Access 1 Byte Items", nullptr, "", "notification-counter-blue.png", true, true},
  {&CMemoryWindow::actionMemoryAccess2ByteItems, "actionMemoryAccess2ByteItems", "&Access 2 Byte Items",
   "Access 2 Byte Items", nullptr, "", "notification-counter-02-blue.png", true, false},
  {&CMemoryWindow::actionMemoryAccess4ByteItems, "actionMemoryAccess4ByteItems", "&Access 4 Byte Items",
   "Access 4 Byte Items", nullptr, "", "notification-counter-04-blue.png", true, false},
  {&CMemoryWindow::actionMemoryFill, "actionMemoryFill", "&Fill", "Fill Memory Area", nullptr, "Ctrl+I",
   "document--pencil.png", false, false},
  {&CMemoryWindow::actionMemoryLoad, "actionMemoryLoad", "&Load", "Load Memory Data from File", nullptr, "",
   "drive-upload.png", false, false},
  {&CMemoryWindow::actionMemorySave, "actionMemorySave", "Sa&ve", "Save Memory Data to File", nullptr, "",
   "drive-download.png", false, false},
  {&CMemoryWindow::actionMemoryViewAddress, "actionMemoryViewAddress", "&Go To...", "Go To Memory Location", nullptr,
   "Ctrl+G", "go-to.png", false, false},
  {&CMemoryWindow::actionMemoryAutoRefresh, "actionMemoryAutoRefresh", "Periodic &Refresh...",
   "Set Auto Refresh Interval", nullptr, "Ctrl+R", "clock-select.png", false, false},
  {&CMemoryWindow::actionMemoryShowToolbar, "actionMemoryShowToolbar", "&Toolbar", "Show/Hide Toolbar",
   "Toggles the Memory Window Toolbar", "", "ui-toolbar.png", true, true},
  {&CMemoryWindow::actionMemoryCopy, "actionMemoryCopy", "&Copy", "Copy", "Copy", "Ctrl+C", "", false, false},
  {&CMemoryWindow::actionMemoryPaste, "actionMemoryPaste", "&Paste", "Paste", "Paste", "Ctrl+V", "", false, false},
  {&CMemoryWindow::actionMemoryCopyText, "actionMemoryCopyText", "Cop&y Text", "Copy Text", "Copy As Text", "", "",
   false, false},
  {&CMemoryWindow::actionMemoryCopyHex, "actionMemoryCopyHex", "Copy &Hex", "Copy Hex", "Copy Hex", "", "", false,
   false},
  {&CMemoryWindow::actionMemoryCopyBinary, "actionMemoryCopyBinary", "Copy &Binary", "Copy Binary",
   "Copy Raw Binary Data", "", "", false, false},
  {&CMemoryWindow::actionMemoryCopyIntList, "actionMemoryCopyIntList", "Copy Hex As C &Initializer",
   "Copy Hex as C &Initializer", "Copy As C Initializer", "", "", false, false},
  {&CMemoryWindow::actionMemoryGoBack, "actionMemoryGoBack", "Go &Back", "Return to previous address", nullptr,
   "Alt+Left", "go-back.png", false, false},
};

// The refresh box's rates in milliseconds; its last entry is "off".
const int kRefreshRatesMs[] = {100, 200, 500, 1000, 2000, 5000};
// Row for row the texts of kRefreshRatesMs, plus "off" at the end, so both arrays must change
// together. The leading blank is part of the text that ChooseRefreshRate compares.
const char* const kRefreshRates[] = {" 100 ms", " 200 ms", " 500 ms", " 1 s", " 2 s", " 5 s", " off"};

// Sets up the text widget as a bare display surface: Qt's own editing, undo, wrapping and scroll
// bars are switched off, since the window handles input and the form has a scroll bar of its own.
CTextEdit* BuildCanvas(QWidget* central, int margin, int charWidth)
{
  auto* canvas = new CTextEdit(central);
  canvas->setObjectName(QStringLiteral("textEditor"));
  canvas->viewport()->setCursor(Qt::IBeamCursor);
  canvas->setFocusPolicy(Qt::StrongFocus);
  canvas->setAutoFillBackground(false);
  canvas->setFrameShape(QFrame::Box);
  canvas->setFrameShadow(QFrame::Sunken);
  canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  canvas->setUndoRedoEnabled(false);
  canvas->setLineWrapMode(QTextEdit::NoWrap);
  canvas->setAcceptRichText(false);
  // With no interaction flags the widget neither selects nor edits text itself; the window sees
  // the events through the filters installed in Connect.
  canvas->setTextInteractionFlags(Qt::NoTextInteraction);
  canvas->document()->setDocumentMargin(margin);
  // Qt no longer clears the viewport before a paint event, so the painting code must cover the
  // whole area it is asked to update.
  canvas->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  canvas->setMinimumWidth(25 * charWidth);
  canvas->setFont(GetFont(FONT_APP_MONO));
  return canvas;
}

// Has to run before BuildToolBar and Connect, which both read the action members filled in here.
void BuildActions(CMemoryWindow* window)
{
  for (const ActionSpec& spec : kActions) {
    auto* action = new QAction(window);
    action->setObjectName(QLatin1String(spec.name));
    action->setText(QLatin1String(spec.text));
    action->setToolTip(QLatin1String(spec.toolTip));
    action->setStatusTip(QLatin1String(spec.statusTip ? spec.statusTip : spec.toolTip));
    action->setShortcut(QKeySequence(QLatin1String(spec.shortcut)));
    // The shortcut fires only while the focus is in this window or one of its children, so several
    // memory windows can use the same keys without ambiguity.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (*spec.icon)
      action->setIcon(GetIcon(QLatin1String(spec.icon)));
    // Comes before setChecked, because only a checkable action can hold a checked state.
    action->setCheckable(spec.checkable);
    action->setChecked(spec.checked);
    window->*spec.member = action;
    // Attaching the action to the window makes its shortcut work even if it appears in no tool
    // bar, as with the copy actions.
    window->addAction(action);
  }
  // The table has this action checked, but Build hides the tool bar, so the check mark is cleared
  // to agree.
  window->actionMemoryShowToolbar->setChecked(false);
}

QToolBar* BuildToolBar(CMemoryWindow* window)
{
  auto* toolBar = new QToolBar(QStringLiteral("toolBar"), window);
  toolBar->setObjectName(QStringLiteral("toolBar"));
  // Only the height is limited; the width stays at Qt's maximum for widgets.
  toolBar->setMaximumSize(16777215, 24);
  toolBar->setAutoFillBackground(true);
  toolBar->setMovable(false);
  toolBar->setIconSize(QSize(16, 16));
  window->addToolBar(Qt::TopToolBarArea, toolBar);
  toolBar->addAction(window->actionMemoryGoBack);
  toolBar->addSeparator();
  for (QAction* action :
       {window->actionMemoryView1ByteItems, window->actionMemoryView2ByteItems, window->actionMemoryView4ByteItems,
        window->actionMemoryAccess1ByteItems, window->actionMemoryAccess2ByteItems,
        window->actionMemoryAccess4ByteItems, window->actionMemoryFill, window->actionMemoryLoad,
        window->actionMemorySave})
    toolBar->addAction(action);
  return toolBar;
}

// Go To: the box, then the form's actions.
CMemoryAddrBox* BuildAddrBox(QToolBar* toolBar)
{
  auto* box = new CMemoryAddrBox(toolBar);
  // The first action is Go Back. Inserting each widget before this same action keeps the order of
  // the calls: label, box, blank, then Go Back.
  QAction* first = toolBar->actions().value(0);
  toolBar->insertWidget(first, new QLabel(QStringLiteral(" Go To:  "), toolBar));
  toolBar->insertWidget(first, box);
  toolBar->insertWidget(first, new QLabel(QStringLiteral(" "), toolBar));
  box->UpdateWidth();
  return box;
}

QComboBox* BuildRefreshRateBox(QToolBar* toolBar)
{
  auto* box = new QComboBox(toolBar);
  box->setObjectName(QStringLiteral("refreshRateBox"));
  box->setFrame(false);
  for (const char* item : kRefreshRates)
    box->addItem(QLatin1String(item));
  // Starts on the last row, "off". No handler is connected yet, so this choice does not reach
  // OnRefreshRateChanged.
  box->setCurrentIndex(box->count() - 1);
  toolBar->addWidget(new QLabel(QStringLiteral(" Periodic Refresh: "), toolBar));
  toolBar->addWidget(box);
  return box;
}

}  // namespace

// The order of the steps matters: the actions must exist before the tool bar takes them, the tool
// bar before its boxes, and all of them before Connect. The widgets are owned by their Qt parents
// under the window, so the returned form can be copied freely.
CMemoryWindowForm CMemoryWindowForm::Build(CMemoryWindow* window, int margin, int charWidth)
{
  CMemoryWindowForm form;
  auto* central = new QWidget(window);
  central->setObjectName(QStringLiteral("centralwidget"));
  auto* layout = new QHBoxLayout(central);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  form.canvas = BuildCanvas(central, margin, charWidth);
  layout->addWidget(form.canvas);
  form.scrollBar = new QScrollBar(Qt::Vertical, central);
  form.scrollBar->setObjectName(QStringLiteral("scrollBar"));
  // The range is symmetric, so 0 is the middle and the bar has the same room to move both ways.
  form.scrollBar->setRange(-CMemoryWindow::kScrollBarOffset, CMemoryWindow::kScrollBarOffset);
  layout->addWidget(form.scrollBar);
  window->setCentralWidget(central);
  // Giving the window the focus gives it to the canvas, where the keys are expected.
  window->setFocusProxy(form.canvas);
  window->setContextMenuPolicy(Qt::CustomContextMenu);
  form.editOverlay = new CEditOverlay(form.canvas);
  form.editOverlay->setFont(GetFont(FONT_APP));

  BuildActions(window);
  form.toolBar = BuildToolBar(window);
  form.addrBox = BuildAddrBox(form.toolBar);
  form.refreshRateBox = BuildRefreshRateBox(form.toolBar);
  form.toolBar->hide();
  form.Connect(window);
  return form;
}

// Called once per form, at the end of Build; a second call would connect the handlers twice. The
// lambdas capture the window and not the form, because the form in Build is a local that is
// returned by value.
void CMemoryWindowForm::Connect(CMemoryWindow* window) const
{
  using W = CMemoryWindow;
  QObject::connect(editOverlay, &CEditOverlay::Closed, window, &W::OnItemEditingFinished);
  QObject::connect(scrollBar, &QAbstractSlider::actionTriggered, window, &W::OnScrollbarActionTriggered);
  // Each row sets either an item size or an access width. A size of 0 marks the access width rows,
  // whose widths come from the AW_ constants.
  const struct {
    QAction* action;
    U32 size;
    U32 accessWidth;
  } formats[] = {
    {window->actionMemoryView1ByteItems, 1, 0},     {window->actionMemoryView2ByteItems, 2, 0},
    {window->actionMemoryView4ByteItems, 4, 0},     {window->actionMemoryAccess1ByteItems, 0, AW_BYTE},
    {window->actionMemoryAccess2ByteItems, 0, AW_HALF_WORD}, {window->actionMemoryAccess4ByteItems, 0, AW_WORD},
  };
  for (const auto& format : formats)
    QObject::connect(format.action, &QAction::triggered, window, [window, format] {
      // The captured copy of the row is used, since the table is gone once Connect returns.
      format.size != 0 ? window->SetItemSize(format.size) : window->SetAccessWidth(format.accessWidth);
    });
  const struct {
    QAction* action;
    void (W::*slot)();
  } handlers[] = {
    {window->actionMemoryShowToolbar, &W::OnActionShowToolbarTriggered},
    {window->actionMemoryGoBack, &W::OnActionGoBackTriggered},
    {window->actionMemoryViewAddress, &W::OnActionViewAddressTriggered},
    {window->actionMemoryFill, &W::OnActionFillTriggered},
    {window->actionMemorySave, &W::OnActionSaveTriggered},
    {window->actionMemoryLoad, &W::OnActionLoadTriggered},
    {window->actionMemoryAutoRefresh, &W::OnActionAutoRefreshTriggered},
    {window->actionMemoryPaste, &W::OnActionPasteTriggered},
  };
  for (const auto& entry : handlers)
    QObject::connect(entry.action, &QAction::triggered, window, entry.slot);
  // Copy is the hex copy.
  const struct {
    QAction* action;
    MemoryCopyFormat format;
  } copies[] = {
    {window->actionMemoryCopy, MemoryCopyFormat::Hex},
    {window->actionMemoryCopyText, MemoryCopyFormat::Text},
    {window->actionMemoryCopyHex, MemoryCopyFormat::Hex},
    {window->actionMemoryCopyBinary, MemoryCopyFormat::Binary},
    {window->actionMemoryCopyIntList, MemoryCopyFormat::CInitializer},
  };
  // The format is copied into the lambda for the same reason. The action only starts the copy; the
  // clipboard is filled in CompleteCopy.
  for (const auto& copy : copies)
    QObject::connect(copy.action, &QAction::triggered, window,
                     [window, format = copy.format] { window->StartCopy(format); });
  QObject::connect(addrBox, &CMemoryAddrBox::LocationEntered, window, &W::OnAddrBoxEditingFinished);
  QObject::connect(refreshRateBox, QOverload<int>::of(&QComboBox::currentIndexChanged), window,
                   &W::OnRefreshRateChanged);
  // The chevron of a narrow tool bar opens the context menu instead.
  if (auto* chevron = toolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
    // Removes all receivers of the click, including Qt's own one that would unfold the tool bar.
    // The button is found by the name Qt gives it internally; if there is none, the step is
    // skipped.
    QObject::disconnect(chevron, &QToolButton::clicked, nullptr, nullptr);
    QObject::connect(chevron, &QToolButton::clicked, window, &W::OnToolbarChevronClicked);
  }
  QObject::connect(window, &QWidget::customContextMenuRequested, window, &W::OnContextMenuRequested);
  // Both are needed: a scroll area gets its mouse and paint events on the viewport, while keys go
  // to the widget with the focus.
  canvas->installEventFilter(window);
  canvas->viewport()->installEventFilter(window);
  addrBox->lineEdit()->installEventFilter(window);
}

// Returns the texts in row order, and an empty list for a null box.
QStringList CMemoryWindowForm::Items(const QComboBox* box)
{
  QStringList items;
  for (int i = 0; box && i < box->count(); ++i)
    items << box->itemText(i);
  return items;
}

// Picks the first rate that is not shorter than the wanted one: 300 ms gives row 2, the 500 ms
// entry. Zero, negative values and anything above 5000 ms give the "off" row. The loop relies on
// the rates being in ascending order.
int CMemoryWindowForm::RefreshRateRow(int ms) const
{
  int row = 0;
  for (int rate : kRefreshRatesMs) {
    if (ms > 0 && ms <= rate)
      return row;
    ++row;
  }
  return refreshRateBox->count() - 1;
}

// The interval is read from the shown text, not from kRefreshRatesMs: " 500 ms" is trimmed, parsed
// to 500000000 ns and divided by 1000000 to give 500.
int CMemoryWindowForm::RefreshIntervalMs() const
{
  return static_cast<int>(ParseTimeNs(refreshRateBox->currentText().trimmed()) / 1000000);
}

bool CMemoryWindowForm::IsRefreshOff() const
{
  return refreshRateBox->currentIndex() == refreshRateBox->count() - 1;
}

void CMemoryWindowForm::SetRefreshOff()
{
  // If the row changes, the box signals it and OnRefreshRateChanged runs, just as for a choice by
  // the user.
  refreshRateBox->setCurrentIndex(refreshRateBox->count() - 1);
}

// The text must equal an entry in full, blank and case included: " 1 s" selects row 3. Any text
// without a match selects "off".
void CMemoryWindowForm::ChooseRefreshRate(const QString& text)
{
  const int index = refreshRateBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  index >= 0 ? refreshRateBox->setCurrentIndex(index) : SetRefreshOff();
}
