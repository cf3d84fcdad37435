/*
 * Holds the open source documents and shows one at a time in a single editor with a side bar,
 * scroll bars and tabs. The records live in m_documents by key, and m_documentOrder lists the
 * keys. A tab is an empty page whose object name is the document's path, so a document can also be
 * loaded without a tab. Open loads the text and adds the tab; the tab change then stores the old
 * document's scroll and cursor position and has ShowActiveDocument fill the editor. The key
 * 0xFFFFFFFF stands for no document.
 */
#include "ui/source/SourceWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/NumberText.h"
#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "core/SourceTokenizer.h"
#include "core/TextPositions.h"
#include "core/TextUtils.h"
#include "core/ui/Icons.h"
#include "device/Device.h"
#include "device/DeviceEvents.h"
#include "device/DeviceJobLayouts.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/SourceText.h"
#include "ui/dialogs/TextSearch.h"
#include "ui/framework/MessageBoxes.h"
#include "ui/framework/WindowRegistry.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceEditor.h"
#include "ui/trace/CodeViewHooks.h"

#include <QComboBox>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCodec>
#include <QToolButton>

#include <algorithm>

namespace {

// The scroller width of 0 leaves no room for the tab bar's own scroll buttons, although BuildForm
// turns them on.
const char* const kTabStyleSheet =
    "QTabBar::close-button { image: url(:/Resources/Icons/cross-disabled.png); }"
    "QTabBar::close-button:hover { image: url(:/Resources/Icons/cross.png); }"
    "QTabBar::tab:selected { font-weight: bold; }"
    "QTabBar::scroller { width: 0px; }";

// What other code reads of the window's documents: the comment-free text,
// loading a file without a tab when asked, and a document's line count.
QString SourceWindowPlainText(const QString& path, bool openIfNeeded)
{
  // Checked first, because Instance would create a window just to answer a read.
  if (!CSourceWindow::Exists())
    return QString();
  CSourceWindow* window = CSourceWindow::Instance();
  // An unknown document comes back as a default record with an empty path. Loading it without a
  // tab leaves the document on display alone.
  if (openIfNeeded && window->GetFile(path).path.isEmpty())
    window->Open(path, DOC_OPEN_NO_TAB);
  return window->GetFilePlainText(path);
}

U32 SourceWindowLineCount(const QString& path)
{
  if (!CSourceWindow::Exists())
    return 0;
  CSourceWindow* window = CSourceWindow::Instance();
  // ShowActiveDocument fills lineCount from the editor, so a document that was loaded but has not
  // been shown has no such count yet.
  return window->IsOpen(path) ? window->GetFile(path).lineCount : 0;
}

bool SameFileName(const QString& a, const QString& b)
{
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool HasDirectory(const QString& path)
{
  return path.contains(QLatin1Char('/')) || path.contains(QLatin1Char('\\'));
}

// The path the file finder gives for a missing file, without its messages:
// lookups ask for it too.
QString ResolveQuietly(const QString& path)
{
  // A path that exists needs no other, and callers read the empty string as having no second path
  // to compare.
  if (FileExists(path))
    return QString();
  CFileFinder* finder = CFileFinder::Instance();
  // The finder is shared, so its former setting is put back afterwards instead of assuming that
  // reporting was on.
  const bool report = finder->m_bReport;
  finder->m_bReport = false;
  const QString resolved = finder->Resolve(path);
  finder->m_bReport = report;
  return resolved;
}

}  // namespace

CSourceWindow* CSourceWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CSourceWindow>(parent, [](QWidget* p) {
    // What other code reads of the documents comes from the source window
    // that Instance() gives.
    SetSourcePlainTextSource(&SourceWindowPlainText);
    CSrcFile::SetDocLineCountSource(&SourceWindowLineCount);
    // The find dialog's search reads documents through this window.
    CTextSearch::SetDocumentLinesSource([](const QString& path, bool withAsm) {
      // The destructor leaves this source installed. Without a window the lines are built from the
      // file itself, so the search can still read documents.
      if (CSourceWindow::Exists())
        return CSourceWindow::Instance()->GetDisplayLines(path, withAsm);
      return BuildDisplayLines(ReadSourceDocument(path, kMaxFileSize), GetSearchTabSpacing(), {}, withAsm);
    });
    return new CSourceWindow(p);
  });
}

bool CSourceWindow::Exists()
{
  return CWindowRegistry::Exists<CSourceWindow>();
}

CSourceWindow::CSourceWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Source"))
{
  BuildForm();
  CreateActions();
  setWindowTitle(QString());
  setContextMenuPolicy(Qt::CustomContextMenu);

  m_vScrollBar->setFocusPolicy(Qt::NoFocus);
  m_hScrollBar->setFocusPolicy(Qt::NoFocus);
  m_sideBar->setFocusPolicy(Qt::NoFocus);
  // Focus sent to a scroll bar, the side bar or the tabs passes to the window, and from there to
  // the editor through the window's own proxy set below.
  m_vScrollBar->setFocusProxy(this);
  m_hScrollBar->setFocusProxy(this);
  m_sideBar->setFocusProxy(this);
  m_tabWidget->setFocusPolicy(Qt::TabFocus);
  m_tabWidget->setFocusProxy(this);
  setFocusProxy(m_editor);

  m_editor->SetScrollBars(m_vScrollBar, m_hScrollBar);
  m_editor->SetLineNumbersShown(GetPrefValue(PREF_SHOW_SIDEBAR_SRC) != 0 && GetPrefValue(PREF_LINE_NUMBER_FREQ) != 0);
  // The row height is unsigned, so an editor that reports zero or less is raised to 1 before the
  // cast.
  m_sideBar->SetRowHeight(static_cast<U32>(std::max(1, m_editor->GetRowHeight())));
  m_sideBar->Clear();
  m_sideBar->UpdateWidth();

  CreateTimers();
  InitConnections();
  InitTabBar();
  InstallMouseFilters();
  CWindow::SetActive(true);
  m_sideBar->SetActive(true);
  m_sideBar->LoadIcons();
  // Leaves 5 pixels of the row free: a row height of 16 gives icons of 11.
  m_sideBar->ScaleIcons(static_cast<int>(m_sideBar->GetRowHeight()) - 5);
  m_sideBar->update();
  SetHeaderBarLocked(GetPrefValue(PREF_LOCK_HEADER_BAR) != 0);
  InitContextMenus();
  // Gives the new window the same state as one whose last document was closed, with 0xFFFFFFFF as
  // the current key.
  CloseAll();
  CodeViewHooks::InstallSourceOpener([this](const QString& path) { Open(path, DOC_OPEN_SHOW, -1, QPoint(0, 0)); });
}

CSourceWindow::~CSourceWindow()
{
  // Comes before the test, so that Exists no longer counts this window and the hooks are dropped
  // when none is left.
  CWindowRegistry::Leave(this);
  if (!Exists()) {
    CodeViewHooks::InstallSourceOpener(nullptr);
    SetSourcePlainTextSource(nullptr);
    CSrcFile::SetDocLineCountSource(nullptr);
  }
}

// Builds one grid of three columns. Rows 0 to 2 hold the tab bar, a line and the header bar across
// the full width, row 3 the side bar, editor and vertical scroll bar, and row 4 the horizontal
// scroll bar under the first two columns. It must run first in the constructor, since the steps
// after it use these widgets.
void CSourceWindow::BuildForm()
{
  resize(590, 432);
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(false);
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("centralwidget"));
  auto* grid = new QGridLayout(central);
  grid->setObjectName(QStringLiteral("gridLayout_2"));
  grid->setSpacing(0);
  grid->setContentsMargins(0, 0, 0, 0);

  m_frameTabBar = new QFrame(central);
  m_frameTabBar->setObjectName(QStringLiteral("frameTabBar"));
  m_frameTabBar->setAutoFillBackground(true);
  m_frameTabBar->setFrameShape(QFrame::NoFrame);
  auto* tabRow = new QHBoxLayout(m_frameTabBar);
  tabRow->setSpacing(0);
  tabRow->setContentsMargins(0, 0, 0, 0);
  auto* spacer = new QWidget(m_frameTabBar);
  spacer->setObjectName(QStringLiteral("spacerWidget"));
  spacer->setFixedWidth(0);
  tabRow->addWidget(spacer);
  m_spacerWidget = spacer;
  // Used for its bar alone: the pages stay empty, as all documents share the editor further down.
  m_tabWidget = new QTabWidget(m_frameTabBar);
  m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
  m_tabWidget->setTabPosition(QTabWidget::North);
  m_tabWidget->setTabShape(QTabWidget::Triangular);
  m_tabWidget->setIconSize(QSize(8, 8));
  m_tabWidget->setUsesScrollButtons(true);
  m_tabWidget->setDocumentMode(true);
  m_tabWidget->setTabsClosable(true);
  m_tabWidget->setMovable(true);
  m_tabWidget->setStyleSheet(QString::fromLatin1(kTabStyleSheet));
  m_tabWidget->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
  tabRow->addWidget(m_tabWidget);
  m_tabBarDropDownButton = new QToolButton(m_frameTabBar);
  m_tabBarDropDownButton->setObjectName(QStringLiteral("tabBarDropDownButton"));
  m_tabBarDropDownButton->setMaximumSize(17, 10);
  QIcon arrow(GetPixmap(QStringLiteral("arrow-down.png"), true));
  arrow.addPixmap(GetPixmap(QStringLiteral("arrow-down-disabled.png"), true), QIcon::Disabled);
  m_tabBarDropDownButton->setIcon(arrow);
  m_tabBarDropDownButton->setIconSize(QSize(16, 16));
  m_tabBarDropDownButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
  m_tabBarDropDownButton->setAutoRaise(true);
  m_tabBarDropDownButton->setAutoFillBackground(true);
  m_tabBarDropDownButton->setStyleSheet(
      QStringLiteral("border:-1px; margin-right:-1px; margin-top:0px;background:transparent"));
  tabRow->addWidget(m_tabBarDropDownButton);
  grid->addWidget(m_frameTabBar, 0, 0, 1, 3);

  auto* lineTop = new QFrame(central);
  lineTop->setObjectName(QStringLiteral("lineHeaderBarTop"));
  lineTop->setFrameShape(QFrame::HLine);
  lineTop->setStyleSheet(QStringLiteral("color:palette(light)"));
  grid->addWidget(lineTop, 1, 0, 1, 3);

  auto* header = new QFrame(central);
  header->setObjectName(QStringLiteral("frameHeaderBar"));
  header->setAutoFillBackground(true);
  m_frameHeaderBar = header;
  auto* headerGrid = new QGridLayout(header);
  headerGrid->setSpacing(0);
  headerGrid->setContentsMargins(0, 0, 0, 0);
  m_comboBoxScope = new QComboBox(header);
  m_comboBoxScope->setObjectName(QStringLiteral("comboBoxScope"));
  m_comboBoxSymbols = new QComboBox(header);
  m_comboBoxSymbols->setObjectName(QStringLiteral("comboBoxSymbols"));
  for (QComboBox* box : {m_comboBoxScope, m_comboBoxSymbols}) {
    box->setFrame(false);
    box->setFocusPolicy(Qt::TabFocus);
    // A disabled list keeps its background.
    QPalette palette = box->palette();
    palette.setColor(QPalette::Disabled, QPalette::Base, palette.color(QPalette::Active, QPalette::Base));
    box->setPalette(palette);
  }
  headerGrid->addWidget(m_comboBoxScope, 2, 0);
  headerGrid->addWidget(m_comboBoxSymbols, 2, 1);
  auto* headerLine = new QFrame(header);
  headerLine->setObjectName(QStringLiteral("line"));
  headerLine->setFrameShape(QFrame::HLine);
  headerGrid->addWidget(headerLine, 3, 0, 1, 2);
  grid->addWidget(header, 2, 0, 1, 3);

  m_sideBar = new CSideBar(central);
  m_sideBar->setObjectName(QStringLiteral("sideBar"));
  m_sideBar->setMinimumWidth(20);
  grid->addWidget(m_sideBar, 3, 0);
  m_editor = new CSourceEditor(central);
  m_editor->setObjectName(QStringLiteral("textEditor"));
  m_editor->setFocusPolicy(Qt::TabFocus);
  m_editor->setAutoFillBackground(true);
  m_editor->setFrameShape(QFrame::NoFrame);
  grid->addWidget(m_editor, 3, 1);
  m_vScrollBar = new QScrollBar(Qt::Vertical, central);
  m_vScrollBar->setObjectName(QStringLiteral("verticalScrollBar"));
  grid->addWidget(m_vScrollBar, 3, 2);
  m_hScrollBar = new QScrollBar(Qt::Horizontal, central);
  m_hScrollBar->setObjectName(QStringLiteral("horizontalScrollBar"));
  grid->addWidget(m_hScrollBar, 4, 0, 1, 2);
  setCentralWidget(central);
}

QString CSourceWindow::GetStatusText() const
{
  const QPoint cursor = m_editor->GetCursorTextPos();
  // A negative coordinate means that there is no cursor, as after RemoveCursor.
  if (cursor.x() < 0 || cursor.y() < 0)
    return QString();
  return GetCursorInfoStr(cursor);
}

// --- Documents and tabs ---

QString CSourceWindow::TabPath(int tab) const
{
  // QTabWidget gives null for an index out of range, which becomes an empty path here.
  QWidget* page = m_tabWidget->widget(tab);
  return page ? page->objectName() : QString();
}

int CSourceWindow::GetTabCount() const
{
  return m_tabWidget->count();
}

int CSourceWindow::GetTabNumber(const QString& pathOrName) const
{
  if (pathOrName.isEmpty())
    return -1;
  // A path with a directory names one file: its own tab or that of the path
  // the file finder resolves it to, never a namesake in another directory.
  if (HasDirectory(pathOrName)) {
    // All tabs are compared with the path as given before the finder is asked, so a direct match
    // needs no look at the file system.
    for (int i = 0; i < m_tabWidget->count(); ++i)
      if (SameFileName(TabPath(i), pathOrName))
        return i;
    const QString resolved = ResolveQuietly(pathOrName);
    for (int i = 0; i < m_tabWidget->count() && !resolved.isEmpty(); ++i)
      if (SameFileName(TabPath(i), resolved))
        return i;
    return -1;
  }
  // A bare name such as main.c takes the leftmost tab with that file name, whatever its directory.
  for (int i = 0; i < m_tabWidget->count(); ++i)
    if (SameFileName(GetFileName(TabPath(i)), pathOrName))
      return i;
  return -1;
}

// Looks up in the same steps as GetTabNumber, but over the document table, so documents without a
// tab are found too. For a bare name the first match in m_documentOrder wins.
U32 CSourceWindow::FindKey(const QString& pathOrName) const
{
  if (pathOrName.isEmpty())
    return 0xFFFFFFFF;
  if (HasDirectory(pathOrName)) {
    for (U32 key : m_documentOrder)
      if (SameFileName(m_documents[key].path, pathOrName))
        return key;
    const QString resolved = ResolveQuietly(pathOrName);
    for (U32 key : m_documentOrder)
      if (!resolved.isEmpty() && SameFileName(m_documents[key].path, resolved))
        return key;
    return 0xFFFFFFFF;
  }
  for (U32 key : m_documentOrder)
    if (SameFileName(m_documents[key].fileName, pathOrName))
      return key;
  return 0xFFFFFFFF;
}

CSrcFile CSourceWindow::GetTabFile(int tab) const
{
  if (tab < 0 || tab >= m_tabWidget->count())
    return CSrcFile();
  return m_documents.value(CSrcFile::GetDocumentKey(TabPath(tab)));
}

CSrcFile CSourceWindow::GetActiveFile() const
{
  return m_documents.value(m_currentFileNo);
}

CSrcFile CSourceWindow::GetFile(const QString& pathOrName) const
{
  // An unknown name gives 0xFFFFFFFF, which finds no entry, so the caller gets a default record
  // and can tell by its empty path.
  return m_documents.value(FindKey(pathOrName));
}

void CSourceWindow::Open(const QString& filePath, DOC_OPEN_MODES mode, int sliderPos, const QPoint& cursorPos)
{
  if (filePath.isEmpty())
    return;
  QString path = filePath;
  if (!FileExists(path)) {
    // Unlike the lookups through ResolveQuietly, this call leaves the finder's reporting as it is
    // set.
    const QString resolved = CFileFinder::Instance()->Resolve(path);
    if (!resolved.isEmpty())
      path = resolved;
  }
  // A document that already has a tab is not loaded again, and the positions passed in are not
  // applied to it.
  const int tab = GetTabNumber(path);
  if (tab >= 0) {
    if (mode == DOC_OPEN_SHOW) {
      m_tabWidget->setCurrentIndex(tab);
      UpdateSidebarRowAddrs();
      UpdateSidebarIcons();
    }
    return;
  }
  const U32 key = CSrcFile::GetDocumentKey(path);
  // A document loaded earlier without a tab keeps its record and text; it just gets its tab below.
  if (!m_documents.contains(key)) {
    CSrcFile record(path);
    record.fileNo = key;
    // -1 and (0, 0) stand for no position given and leave the record's own values in place.
    if (sliderPos != -1)
      record.sliderPos = sliderPos;
    if (cursorPos != QPoint(0, 0))
      record.cursorTextPos = cursorPos;
    // The record has to be in the table before LoadDocument, which finds it by key and returns at
    // once when it is not there.
    m_documents.insert(key, record);
    m_documentOrder.append(key);
    LoadDocument(path);
  }
  if (mode == DOC_OPEN_NO_TAB)
    return;
  // The table's record may name the file in another letter case.
  const QString tabPath = m_documents[key].path;
  emit ContentChanged();
  auto* page = new QWidget(m_tabWidget);
  // Must be set before the page is inserted: Qt makes the first tab current during the insertion,
  // and OnTabIndexChanged reads the path from this name.
  page->setObjectName(tabPath);
  const int index = mode == DOC_OPEN_SHOW ? m_tabWidget->insertTab(0, page, GetFileName(tabPath))
                                          : m_tabWidget->addTab(page, GetFileName(tabPath));
  m_tabWidget->setTabToolTip(index, tabPath);
  // Holds the tab widget to the height of one tab, so its empty pages take no space.
  m_tabWidget->setFixedHeight(m_tabWidget->tabBar()->tabRect(0).height());
  // Inserting in front of the current tab leaves that tab current, so the new one has to be
  // selected explicitly.
  if (mode == DOC_OPEN_SHOW)
    m_tabWidget->setCurrentIndex(0);
}

void CSourceWindow::SetCurrentTab(int tab)
{
  if (tab >= 0 && tab < m_tabWidget->count())
    m_tabWidget->setCurrentIndex(tab);
}

// Swaps the tab with the first one rather than shifting those between: A B C D with tab 2 becomes
// C B A D.
void CSourceWindow::MoveTabToFront(int tab)
{
  if (tab <= 0 || tab >= m_tabWidget->count())
    return;
  // With updates off OnTabIndexChanged returns early, so taking tabs out and putting them back
  // does not switch documents.
  m_tabWidget->setUpdatesEnabled(false);
  QWidget* current = m_tabWidget->currentWidget();
  QWidget* first = m_tabWidget->widget(0);
  QWidget* page = m_tabWidget->widget(tab);
  const QString firstText = m_tabWidget->tabText(0);
  const QString pageText = m_tabWidget->tabText(tab);
  // The higher index goes first, since removing tab 0 would shift it. The texts were read before,
  // because removeTab drops them with the tab; the pages themselves live on.
  m_tabWidget->removeTab(tab);
  m_tabWidget->removeTab(0);
  m_tabWidget->insertTab(0, page, pageText);
  m_tabWidget->insertTab(tab, first, firstText);
  m_tabWidget->setTabToolTip(0, page->objectName());
  m_tabWidget->setTabToolTip(tab, first->objectName());
  m_tabWidget->setCurrentWidget(current);
  m_tabWidget->setUpdatesEnabled(true);
}

void CSourceWindow::OnTabIndexChanged(int index)
{
  if (!m_tabWidget->updatesEnabled() || index < 0)
    return;
  const U32 key = CSrcFile::GetDocumentKey(TabPath(index));
  if (m_currentFileNo != 0xFFFFFFFF && m_currentFileNo == key)
    return;
  m_editor->setUpdatesEnabled(false);
  m_sideBar->setUpdatesEnabled(false);
  m_tabWidget->setUpdatesEnabled(false);
  // The positions must be read while the editor still shows the outgoing document. After a close
  // that document is no longer in the table and there is nothing to store.
  if (m_documents.contains(m_currentFileNo)) {
    CSrcFile& current = m_documents[m_currentFileNo];
    current.sliderPos = m_vScrollBar->value();
    current.cursorTextPos = m_editor->GetCursorTextPos();
  }
  // Set before the calls below, which work on the current document.
  m_currentFileNo = key;
  ShowActiveDocument();
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
  UpdateCodeProfile();
  InitHeaderBar(m_currentFileNo);
  m_editor->setUpdatesEnabled(true);
  m_sideBar->setUpdatesEnabled(true);
  m_tabWidget->setUpdatesEnabled(true);
  // With updates on: a close from the tab bar shows the next document.
  UpdateDocTabBar();
}

void CSourceWindow::ShowActiveDocument()
{
  if (!m_documents.contains(m_currentFileNo))
    return;
  m_editor->ClearSelection();
  // The cached addresses are keyed by line number alone and would be wrong for another document.
  m_rowAddrs.clear();
  CSrcFile& file = m_documents[m_currentFileNo];
  if (!file.text.isEmpty()) {
    m_editor->SetText(file.text, file.path);
  } else if (!file.unreadReason.isEmpty()) {
    // The file is there: only why it was not read helps.
    m_editor->SetText(file.unreadReason, QString());
    ScrollToTop();
  } else {
    m_editor->SetText(QStringLiteral("File not found:\n\n") + file.path +
                          QStringLiteral("\n\nPlease use the source files window to locate the file manually"),
                      QString());
    ScrollToTop();
  }
  file.lineCount = static_cast<U32>(m_editor->GetLineCount());
  m_editor->ClearHighlights(QColor());

  const bool pcHere = m_pcLocation.IsUsable() && m_pcLocation.file == m_currentFileNo;
  // The three requests below work once: each flag is cleared even if the PC is in another
  // document, so it cannot take effect at some later tab change.
  if (m_ensurePcVisibleOnShow) {
    m_ensurePcVisibleOnShow = false;
    if (pcHere) {
      EnsurePcVisible(true);
      // Stored as well, because the setValue further down would otherwise return to the old scroll
      // position.
      file.sliderPos = m_vScrollBar->value();
    }
  }
  if (m_scrollToPcOnShow) {
    m_scrollToPcOnShow = false;
    if (pcHere) {
      ScrollToPc(true);
      file.sliderPos = m_vScrollBar->value();
    }
  }
  if (m_cursorToPcOnShow) {
    m_cursorToPcOnShow = false;
    if (pcHere) {
      QPoint pos = m_editor->GetTextPosOfAddr(m_pcAddr);
      // (0, 0) is taken as no row for the address, and the position of the PC's source line is
      // used instead.
      if (pos == QPoint(0, 0))
        pos = m_editor->GetTextPos(m_pcLocation);
      file.cursorTextPos = pos;
    }
  }
  // Negative coordinates come from a removed cursor, which is not brought back.
  if (file.cursorTextPos.x() >= 0 && file.cursorTextPos.y() >= 0)
    m_editor->SetCursorTextPos(file.cursorTextPos);
  // Follows the cursor, so that the stored scroll position has the last word if placing the cursor
  // moved the view.
  m_vScrollBar->setValue(file.sliderPos);
  if (CDevice::Exists() && CDevice::Instance()->Connected && CDevice::Instance()->Halted) {
    HighlightCallSites();
    HighlightPcLine();
  }
  if (m_autoExpandPcLine)
    ExpandPcLine();
}

void CSourceWindow::Close(const QString& pathOrName)
{
  const U32 key = FindKey(pathOrName);
  if (key == 0xFFFFFFFF || m_documents[key].path.isEmpty())
    return;
  // Copied, as the record is removed before the loop below looks for the tab with this path.
  const QString path = m_documents[key].path;
  m_editor->ForgetExpandedLines(key);
  // Edits of a closed document are gone, shown or not: opened again it
  // shows its file. The other documents keep theirs.
  m_editor->DiscardChanges(key);
  // Done before the tab goes: Qt then selects a neighbour, and OnTabIndexChanged must not find the
  // closed document as the one to store positions for.
  if (key == m_currentFileNo) {
    m_editor->Clear();
    m_currentFileNo = 0xFFFFFFFF;
  }
  m_documents.remove(key);
  m_documentOrder.removeAll(key);
  for (int i = 0; i < m_tabWidget->count(); ++i) {
    if (SameFileName(TabPath(i), path)) {
      QWidget* page = m_tabWidget->widget(i);
      m_tabWidget->removeTab(i);
      // removeTab does not delete the page, so this has to.
      delete page;
      break;
    }
  }
  // With the last tab gone, documents that were loaded without a tab are dropped too.
  if (m_tabWidget->count() == 0)
    CloseAll();
  emit ContentChanged();
}

void CSourceWindow::CloseAll()
{
  // Needs the keys, so it comes before m_documentOrder is cleared.
  for (U32 key : m_documentOrder)
    m_editor->ForgetExpandedLines(key);
  m_editor->Reset();
  // Without this, each removed tab would make the next one current and have its document shown
  // just before it closes.
  m_tabWidget->blockSignals(true);
  while (m_tabWidget->count() > 0) {
    QWidget* page = m_tabWidget->widget(0);
    m_tabWidget->removeTab(0);
    delete page;
  }
  m_tabWidget->blockSignals(false);
  m_sideBar->Clear();
  m_sideBar->update();
  m_comboBoxScope->clear();
  m_comboBoxSymbols->clear();
  m_currentFileNo = 0xFFFFFFFF;
  m_documents.clear();
  m_documentOrder.clear();
  emit ContentChanged();
}

// A tab's close button is File.Close of its document, which asks about
// unsaved changes first; a window that is not the main window's asks itself.
void CSourceWindow::OnTabCloseRequested(int index)
{
  const QString path = TabPath(index);
  if (path.isEmpty())
    return;
  if (Exists() && Instance() == this && IsCommandEnabled(kFileClose, false))
    PerformCommand(kFileClose, path);
  else
    NotifyUserClose(path);
}

void CSourceWindow::ReopenResolvedDocuments()
{
  // A copy, because Close and Open change m_documentOrder during the loop. The contains test skips
  // keys that an earlier Close took away with it.
  const QList<U32> keys = m_documentOrder;
  for (U32 key : keys) {
    if (!m_documents.contains(key) || m_documents[key].exists)
      continue;
    const QString oldPath = m_documents[key].path;
    // Asked before anything is closed, so a document that is still missing keeps its tab and its
    // message.
    const QString resolved = CFileFinder::Instance()->Resolve(oldPath);
    if (resolved.isEmpty())
      continue;
    // The document found takes the place of the missing one.
    const int place = m_documentOrder.indexOf(key);
    Close(oldPath);
    Open(resolved, DOC_OPEN_SHOW);
    const U32 newKey = CSrcFile::GetDocumentKey(resolved);
    // Open appended the new key, so it is moved to the old place: with A B C and B found as D, the
    // order goes from A C D to A D C. The minimum covers a Close that emptied the whole list.
    if (m_documentOrder.removeAll(newKey) > 0)
      m_documentOrder.insert(std::min(place, m_documentOrder.size()), newKey);
  }
}

void CSourceWindow::SaveState()
{
  // The current document's positions exist only in the widgets until a tab change, so they are
  // written to its record first.
  if (m_documents.contains(m_currentFileNo)) {
    CSrcFile& current = m_documents[m_currentFileNo];
    current.cursorTextPos = m_editor->GetCursorTextPos();
    current.sliderPos = m_vScrollBar->value();
  }
  m_savedTabIndex = m_tabWidget->currentIndex();
  m_savedDocuments.clear();
  for (int i = 0; i < m_tabWidget->count(); ++i) {
    const CSrcFile file = GetTabFile(i);
    if (file.path.isEmpty())
      continue;
    // Holds names and positions without the text, which Open reads again from the file.
    CSrcFile saved;
    saved.path = file.path;
    saved.fileName = file.fileName;
    saved.sliderPos = file.sliderPos;
    saved.cursorTextPos = file.cursorTextPos;
    m_savedDocuments.append(saved);
  }
}

void CSourceWindow::RestoreState()
{
  Clear();
  // Open puts each tab in front, so going backwards restores the order: A B C is opened as C, B,
  // A.
  for (int i = m_savedDocuments.size() - 1; i >= 0; --i) {
    const CSrcFile& saved = m_savedDocuments.at(i);
    Open(saved.path, DOC_OPEN_SHOW, saved.sliderPos, saved.cursorTextPos);
  }
  m_tabWidget->setCurrentIndex(m_savedTabIndex);
}

// --- Document state ---

bool CSourceWindow::IsDocumentModified(U32 fileNo) const
{
  // Two marks count: the entry that SetDocumentModified makes, which lasts until it is removed or
  // all are reset, and the unsaved flag of the record.
  if (m_fileSaveStates.value(fileNo, false))
    return true;
  return m_documents.value(fileNo).unsaved;
}

bool CSourceWindow::HasModifiedDocument() const
{
  // Entries are removed rather than set to false, so one that is present means modified. The
  // unsaved flags are not looked at here.
  return !m_fileSaveStates.isEmpty();
}

void CSourceWindow::ResetFileSaveStates()
{
  m_fileSaveStates.clear();
  m_editor->Repaint();
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
}

void CSourceWindow::SetDocumentUnsaved(const QString& pathOrName, bool unsaved)
{
  const U32 key = FindKey(pathOrName);
  // An unchanged state returns here, so DocStateChanged is emitted for real changes alone.
  if (key == 0xFFFFFFFF || m_documents[key].unsaved == unsaved)
    return;
  m_documents[key].unsaved = unsaved;
  emit DocStateChanged(key, unsaved);
}

void CSourceWindow::SetDocumentModified(const QString& pathOrName, bool modified)
{
  const U32 key = FindKey(pathOrName);
  if (key == 0xFFFFFFFF)
    return;
  if (modified)
    m_fileSaveStates.insert(key, true);
  else
    m_fileSaveStates.remove(key);
}

void CSourceWindow::OnDocumentStateChanged(U32 fileNo, bool hasUnsavedChanges)
{
  if (!m_documents.contains(fileNo))
    return;
  m_documents[fileNo].unsaved = hasUnsavedChanges;
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
  UpdateActions();
  UpdateDocTabBar();
}

void CSourceWindow::NotifyDocumentOutOfDate(U32 fileNo)
{
  if (!m_showOutOfDate || m_outOfDateShown.value(fileNo, false))
    return;
  // The document is marked as shown only after the box appeared, so one that is modified later can
  // still bring it up once.
  if (IsDocumentModified(fileNo)) {
    ShowSourceChangedBox();
    m_outOfDateShown.insert(fileNo, true);
  }
}

// --- Text access ---

void CSourceWindow::LoadDocument(const QString& path)
{
  const U32 key = CSrcFile::GetDocumentKey(path);
  if (!m_documents.contains(key))
    return;
  CSrcFile& file = m_documents[key];
  // Cleared first, so that a reason from an earlier attempt does not outlast a successful read.
  file.unreadReason.clear();
  const QFileInfo info(path);
  if (!info.exists())
    return;
  // Paths come from debug information and user files: read only regular
  // files, and none that would not fit the editor's memory.
  if (!info.isFile()) {
    qWarning().noquote() << "Source file not read: " + path + " is not a regular file";
    file.unreadReason = QStringLiteral("File not read:\n\n") + path + QStringLiteral("\n\nIt is not a regular file.");
    return;
  }
  // One byte more than the limit tells a file that grew since it was looked at.
  const QByteArray bytes = info.size() > kMaxFileSize ? QByteArray() : ReadFileBytes(path, int(kMaxFileSize) + 1);
  if (info.size() > kMaxFileSize || bytes.size() > kMaxFileSize) {
    qWarning().noquote() << "Source file not read: " + path + " is larger than 64 MB";
    // The larger of the two, since bytes is empty when the file was not read at all, and the size
    // in info is out of date when the file grew.
    const U64 size = std::max<U64>(U64(info.size()), U64(bytes.size()));
    file.unreadReason = QStringLiteral("File too large:\n\n") + path + QStringLiteral("\n\nIt has ") +
                        FormatDecimalU64(size, true, QLatin1Char(',')) +
                        QStringLiteral(" bytes; the source window opens files of up to 64 MB (") +
                        FormatDecimalU64(U64(kMaxFileSize), true, QLatin1Char(',')) + QStringLiteral(" bytes).");
    return;
  }
  // Taken over the raw bytes, before decoding and the change of line endings, so it reflects the
  // file as stored.
  file.hash = qHash(bytes);

  // Text that is not UTF-8 is taken as Latin-1, one character per byte, so
  // that it is shown and written back as it was.
  bool utf8 = true;
  const QString text = DecodeSourceBytes(bytes, &utf8);
  file.utf8 = utf8;
  // Must be detected before the conversion on the next line, which leaves plain line feeds.
  file.eolFormat = static_cast<U32>(DetectLineEndingFormat(text));
  file.text = ConvertLineEndings(text, EOL_FORMAT_UNIX);
  file.lineFeedPositions.clear();
  file.lineFeedPositions.append(-1);
  const QChar* data = file.text.constData();
  for (int i = 0; i < file.text.size(); ++i)
    if (data[i] == QLatin1Char('\n'))
      file.lineFeedPositions.append(i);

  QElapsedTimer timer;
  timer.start();
  file.plainText = file.text;
  // GetFileTextLine cuts lines out of this text at positions found in file.text, so comments have
  // to be blanked in place, with the length and the line feeds kept.
  EraseComments(file.plainText, QLatin1Char(' '));
  qDebug().noquote() << "Erased comments within source file in: " + QString::number(timer.elapsed());
}

QByteArray CSourceWindow::EncodeDocumentText(const CSrcFile& file, const QString& text)
{
  // Mirrors the decoding in LoadDocument: a file read as Latin-1 goes back to one byte per
  // character.
  return file.utf8 ? text.toUtf8() : text.toLatin1();
}

QSrcFiles CSourceWindow::GetOpenDocs() const
{
  QSrcFiles files;
  // Follows the tabs from left to right and leaves out documents without a tab, whereas
  // GetFilePaths lists the whole table.
  for (int i = 0; i < m_tabWidget->count(); ++i)
    files.append(GetTabFile(i));
  return files;
}

QStringList CSourceWindow::GetFilePaths() const
{
  QStringList paths;
  for (U32 key : m_documentOrder)
    paths.append(m_documents[key].path);
  return paths;
}

QString CSourceWindow::GetDocText(const QString& pathOrName) const
{
  const CSrcFile file = GetFile(pathOrName);
  const QString edited = m_editor->GetEditedText(file.path);
  return edited.isEmpty() ? file.text : edited;
}

QString CSourceWindow::GetFilePlainText(const QString& path) const
{
  const auto it = m_documents.constFind(CSrcFile::GetDocumentKey(path));
  return it == m_documents.constEnd() ? QString() : it->plainText;
}

QString CSourceWindow::GetFileTextLine(const CSrcLoc& loc) const
{
  const auto it = m_documents.constFind(loc.file);
  // Lines count from 1, so 0 names none.
  if (it == m_documents.constEnd() || loc.line == 0)
    return QString();
  const QList<int>& feeds = it->lineFeedPositions;
  // Capped before the cast, so that a huge line number does not turn negative and pass the test
  // below.
  const int line = static_cast<int>(std::min<U32>(loc.line, INT_MAX));
  if (line - 1 >= feeds.size())
    return QString();
  const int start = feeds.at(line - 1);
  // The last line needs no line feed of its own.
  const int end = line < feeds.size() ? feeds.at(line) : it->plainText.size();
  return end > start + 1 ? it->plainText.mid(start + 1, end - start - 1) : QString();
}

QString CSourceWindow::GetActiveDocTextLine(const CSrcLoc& loc) const
{
  if (loc.file != m_editor->GetFileNo())
    return QString();
  const int row = m_editor->GetTextPos(CSrcLoc(loc.file, loc.line, 0)).y();
  return row < m_editor->GetLineCount() ? m_editor->GetLineText(row) : QString();
}

// --- Scrolling ---

void CSourceWindow::UnselectAll()
{
  m_editor->ClearSelection();
}

void CSourceWindow::RemoveCursor()
{
  m_editor->RemoveCursor();
  // Recorded too, so that ShowActiveDocument does not place the cursor again from the old
  // position.
  if (m_documents.contains(m_currentFileNo))
    m_documents[m_currentFileNo].cursorTextPos = QPoint(-1, -1);
}

int CSourceWindow::GetPcRow() const
{
  const int count = m_editor->GetLineCount();
  // Without a PC address the row becomes count, which fails the range test below. Otherwise an
  // instruction row holding the address is preferred to the source line, which serves as the
  // fallback.
  int row = m_pcAddr == 0xFFFFFFFF ? count : m_editor->GetTextPosOfAddr(m_pcAddr).y();
  if (row >= 0 && row < count && !m_editor->GetLine(row).isSource)
    return row;
  if (!m_pcLocation.IsUsable())
    return -1;
  row = m_editor->GetTextPos(CSrcLoc(m_editor->GetFileNo(), m_pcLocation.line, 0)).y();
  return row >= 0 && row < count ? row : -1;
}

void CSourceWindow::ScrollToPc(bool centerInEditor)
{
  const int row = GetPcRow();
  if (row >= 0)
    m_editor->ScrollToLine(row, centerInEditor);
}

void CSourceWindow::EnsurePcVisible(bool centerInEditor)
{
  const int row = GetPcRow();
  if (row >= 0)
    EnsureTextLineVisible(row, centerInEditor);
}

void CSourceWindow::EnsureTextLineVisible(int docLine, bool centerInEditor)
{
  // Half the visible rows as margin brings the line near the middle: 20 for a window of 40 rows.
  // Otherwise one row of context is enough.
  const int margin = centerInEditor ? GetVisibleRowCount() / 2 : 1;
  m_editor->EnsureLineVisible(docLine, margin);
}

void CSourceWindow::EnsureTextColVisible(int col)
{
  // The small value decides whether to scroll at all, the larger one how far, so that a cursor
  // moving on does not scroll the view at each column.
  if (m_editor->GetHScrollDelta(col, 1) == 0)
    return;
  const int delta = m_editor->GetHScrollDelta(col, 10);
  m_hScrollBar->setValue(std::clamp(m_hScrollBar->value() + delta, 0, m_hScrollBar->maximum()));
}

// --- Side bar ---

void CSourceWindow::SetFocus()
{
  m_editor->setFocus();
}

void CSourceWindow::UpdateSidebar()
{
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
}

void CSourceWindow::OnVerticalScrollbarValueChanged(int)
{
  UpdateSidebar();
}

void CSourceWindow::OnVerticalScrollbarRangeChanged()
{
  UpdateSidebar();
}

int CSourceWindow::GetVisibleRowCount() const
{
  const int rowHeight = m_editor->GetRowHeight();
  // Rounds up so that a partly visible row counts: a height of 100 with rows of 16 gives (100 +
  // 15) / 16 = 7. The test for zero also guards the division.
  return rowHeight <= 0 ? 0 : (m_editor->GetCanvas()->height() + rowHeight - 1) / rowHeight;
}

// The first code address of a source line and the end the side bar shades
// to (its last address + 2); 0xFFFFFFFF for a line without code. Looked up
// once per line of the document shown.
CSourceWindow::RowAddrs CSourceWindow::GetRowAddrs(int docLine)
{
  const DOC_LINE& line = m_editor->GetLine(docLine);
  // Rows that are not source lines, such as expanded instructions, have no entry of their own.
  if (line.textStart < 0 || !line.isSource)
    return RowAddrs{0xFFFFFFFF, 0xFFFFFFFF};
  // Keyed by source line number rather than row, so entries stay right when expanded lines shift
  // the rows.
  const auto it = m_rowAddrs.constFind(line.lineNumber);
  if (it != m_rowAddrs.constEnd())
    return *it;
  RowAddrs addrs{0xFFFFFFFF, 0xFFFFFFFF};
  ++m_rowLookups;
  const CSrcLoc loc(m_editor->GetFileNo(), static_cast<U32>(line.lineNumber), 0);
  const I64 start = ElfApi::GetAddrOfSrcLoc(loc);
  // The wider signed type leaves room for negative results as no address, and 0xFFFFFFFF is
  // refused because it marks a line without code.
  if (start >= 0 && start < 0xFFFFFFFF) {
    U32 last = static_cast<U32>(start);
    // Takes the highest address in whatever order they come: 0x100, 0x104 and 0x102 give last
    // 0x104 and an end of 0x106.
    for (U32 a : ElfApi::GetLineCodeAddrs(loc))
      last = std::max(last, a);
    addrs = RowAddrs{static_cast<U32>(start), last + 2};
  }
  // Lines without code are stored as well, so they are not looked up again at each scroll.
  m_rowAddrs.insert(line.lineNumber, addrs);
  return addrs;
}

bool CSourceWindow::IsShowingDocument() const
{
  // False while the editor shows a message instead of a file, since the record's text is empty
  // then.
  return m_documents.contains(m_currentFileNo) && !m_documents[m_currentFileNo].text.isEmpty();
}
