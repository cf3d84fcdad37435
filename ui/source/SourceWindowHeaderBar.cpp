// The header bar of the source window: the scope list (the classes and
// namespaces of the current document's functions) and the symbol list (the
// functions of the chosen scope), each document's choices, the jump to a
// chosen function, and the bar's showing and hiding while it is unlocked.
#include "ui/source/SourceWindow.h"

#include "core/PrefValues.h"
#include "core/ui/Icons.h"
#include "symbols/store/ElfApi.h"
#include "ui/source/SourceEditor.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// The pointer-move handler's delays: a quick re-check while the bar shows,
// a pause before it appears.
constexpr int kHeaderBarShownCheckMs = 10;
constexpr int kHeaderBarShowDelayMs = 150;
constexpr int kHeaderBarMinListWidth = 20;
// Limits how many enclosing scopes CollectScopes looks at for one function; parents beyond the
// 64th are ignored.
constexpr int kMaxHeaderScopeDepth = 64;

// In the scope list only the last two icons can occur, since CollectScopes admits nothing but
// classes and namespaces.
const char* HeaderSymbolIcon(ELF_SYM_HANDLE symbol)
{
  if (ElfApi::IsFunction(symbol))
    return "function-single.png";
  return ElfApi::GetSymTag(symbol) == ElfApi::kTagNamespace ? "brackets.png" : "arrow-curve.png";
}

bool IsHeaderScopeTag(U32 tag)
{
  return tag == ElfApi::kTagClass || tag == ElfApi::kTagNamespace;
}

}  // namespace

// Gathers the scopes in a set, so a class with twenty functions in the file is still listed once.
ELF_SYM_LIST CSourceWindow::CollectScopes(const ELF_SYM_LIST& functions)
{
  QSet<ELF_SYM_HANDLE> scopes;
  for (ELF_SYM_HANDLE function : functions) {
    const ELF_SYM_LIST parents = ElfApi::GetParentScopes(function);
    for (int i = 0; i < parents.size() && i < kMaxHeaderScopeDepth; ++i)
      if (IsHeaderScopeTag(ElfApi::GetSymTag(parents[i])))
        scopes.insert(parents[i]);
  }
  // A fixed order, so that the later of two names equal in lower case is
  // always the same one.
  ELF_SYM_LIST list(scopes.begin(), scopes.end());
  std::sort(list.begin(), list.end());
  return list;
}

// Sorts by lower-case name through the map's keys. Given Run and then run, a list without
// duplicates keeps only run, the later one, while a list with duplicates shows run before Run,
// because each newcomer goes in front.
void CSourceWindow::FillSymbolCombo(QComboBox* combo, const ELF_SYM_LIST& handles, bool allowDuplicates)
{
  if (!combo)
    return;
  combo->clear();
  struct Entry {
    QString name;
    ELF_SYM_HANDLE handle;
  };
  std::map<QString, std::vector<Entry>> entries;
  for (ELF_SYM_HANDLE handle : handles) {
    const QString name = ElfApi::GetSymName(handle, 0);
    std::vector<Entry>& same = entries[name.toLower()];
    if (allowDuplicates)
      same.insert(same.begin(), Entry{name, handle});
    else
      same.assign(1, Entry{name, handle});
  }
  for (const auto& key : entries)
    for (const Entry& e : key.second)
      combo->addItem(GetIcon(QString::fromLatin1(HeaderSymbolIcon(e.handle))), e.name,
                     QVariant::fromValue<qulonglong>(e.handle));
  combo->setMinimumWidth(kHeaderBarMinListWidth);
}

void CSourceWindow::InitHeaderBar(U32 fileNo)
{
  // A document the program does not know gets empty lists rather than
  // keeping those of the document shown before it.
  QString path = ElfApi::GetSrcFilePath(fileNo);
  if (path.isEmpty())
    path = m_documents.value(fileNo).path;
  // Without an open tab for the path the lists stay as they are.
  if (path.isEmpty() || GetTabNumber(path) < 0)
    return;
  FillSymbolCombo(m_comboBoxScope, CollectScopes(ElfApi::GetSrcFileFuncs(fileNo)), false);
  // This entry carries no handle, so its data reads as 0, which OnComboBoxScopeIndexChanged takes
  // as no filter by scope.
  m_comboBoxScope->insertItem(0, GetIcon(QStringLiteral("document-text.png")), QStringLiteral("File Scope"));
  // A copy, taken before any choice changes: the handlers write the current texts into the stored
  // document and would overwrite the ones to be restored here.
  const CSrcFile file = m_documents.value(fileNo);
  // A remembered scope that is no longer listed gives -1, which the maximum turns into 0, the file
  // scope.
  m_comboBoxScope->setCurrentIndex(std::max(0, m_comboBoxScope->findText(file.headerScope, Qt::MatchExactly)));
  // Fills the symbol list for the restored scope; only then can the remembered symbol be found in
  // it.
  OnComboBoxScopeIndexChanged();
  m_comboBoxSymbols->setCurrentIndex(std::max(0, m_comboBoxSymbols->findText(file.headerSymbol, Qt::MatchExactly)));
  // A list with a single entry offers no choice and is disabled.
  m_comboBoxScope->setEnabled(m_comboBoxScope->count() >= 2);
  m_comboBoxSymbols->setEnabled(m_comboBoxSymbols->count() >= 2);
}

void CSourceWindow::SetHeaderBarSelection(ELF_SYM_HANDLE symbol)
{
  if (!m_comboBoxSymbols || !ElfApi::IsFunction(symbol))
    return;
  const int index = m_comboBoxSymbols->findText(ElfApi::GetSymName(symbol, 0), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index >= 0)
    m_comboBoxSymbols->setCurrentIndex(index);
}

void CSourceWindow::NameFunctionInHeaderBar(ELF_SYM_HANDLE function)
{
  if (!m_comboBoxSymbols || !ElfApi::IsFunction(function))
    return;
  const QString name = ElfApi::GetSymName(function, 0);
  // A function missing from the chosen scope's list is looked for in the file scope, which lists
  // the functions of the whole file. If that scope is already chosen, filling the list again would
  // change nothing.
  if (m_comboBoxSymbols->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0 &&
      m_comboBoxScope->currentIndex() > 0) {
    m_comboBoxScope->setCurrentIndex(0);
    OnComboBoxScopeIndexChanged();
  }
  SetHeaderBarSelection(function);
}

void CSourceWindow::OnComboBoxScopeIndexChanged()
{
  const U32 fileNo = m_currentFileNo;
  const QString scopeText = m_comboBoxScope->currentText();
  const ELF_SYM_HANDLE scope = m_comboBoxScope->currentData().toULongLong();
  // Checked first because the index operator would add an empty document for an unknown key.
  if (m_documents.contains(m_currentFileNo))
    m_documents[m_currentFileNo].headerScope = scopeText;
  static const int kSubprogram[] = {ElfApi::kTagSubprogram};
  ELF_SYM_LIST symbols = ElfApi::FilterSymsByTag(ElfApi::GetSrcFileFuncs(fileNo), 1, kSubprogram);
  if (scope)
    symbols = ElfApi::FilterSymsByScope(symbols, scope);
  // Duplicates stay, so that functions whose names are equal or differ only in case can each be
  // chosen.
  FillSymbolCombo(m_comboBoxSymbols, symbols, true);
  m_comboBoxSymbols->setCurrentIndex(0);
}

void CSourceWindow::OnComboBoxSymbolsIndexChanged()
{
  const ELF_SYM_HANDLE symbol = m_comboBoxSymbols->currentData().toULongLong();
  const CSrcLoc loc = ElfApi::GetSymSrcLoc(symbol);
  // Remembered before the location is checked, so the choice is kept even for a symbol that has no
  // place to jump to.
  if (m_documents.contains(m_currentFileNo))
    m_documents[m_currentFileNo].headerSymbol = m_comboBoxSymbols->currentText();
  if (loc.IsInvalid() || loc.IsEmpty())
    return;
  SelectLocation(loc, true);
  OnHeaderBarUpdateTimerTimeout();
}

// ---- Showing and hiding ----

void CSourceWindow::SetHeaderBarLocked(bool locked)
{
  // Drops a check that is still pending, so that it does not act on the bar just after its state
  // was set here.
  m_headerBarUpdateTimer->stop();
  m_frameHeaderBar->setVisible(locked);
  AdjustHeaderBarLeftMargin();
}

void CSourceWindow::AdjustHeaderBarLeftMargin()
{
  // An unlocked bar leaves a margin one wider than a row is high: height 16 gives 17. A locked bar
  // has none.
  const int rowHeight = std::max(1, m_editor->GetRowHeight());
  m_spacerWidget->setFixedWidth(GetPrefValue(PREF_LOCK_HEADER_BAR) != 0 ? 0 : rowHeight + 1);
}

// In screen coordinates, so that it can be compared directly with the cursor's position. The bar's
// height counts even while it is hidden.
QRect CSourceWindow::GetHeaderBarArea() const
{
  QWidget* central = centralWidget();
  const int bottom = m_tabWidget->height() + m_frameHeaderBar->height();
  return QRect(central->mapToGlobal(QPoint(-2, 2)), central->mapToGlobal(QPoint(width() - 49, bottom)));
}

void CSourceWindow::ArmHeaderBarUpdateTimer()
{
  // A locked bar stays visible wherever the pointer is, so pointer moves need no check.
  if (GetPrefValue(PREF_LOCK_HEADER_BAR) != 0)
    return;
  // The delay given here also becomes the timer's interval, which the plain start() in the timeout
  // handler uses again.
  m_headerBarUpdateTimer->start(!m_frameHeaderBar->isHidden() ? kHeaderBarShownCheckMs : kHeaderBarShowDelayMs);
}

void CSourceWindow::OnHeaderBarUpdateTimerTimeout()
{
  if (!HasFocus())
    return;
  // An open list can reach beyond the bar's area; hiding the bar while the pointer is in the list
  // would take the list away.
  const bool listOpen =
      m_comboBoxScope->view()->isVisible() || m_comboBoxSymbols->view()->isVisible();
  const bool show =
      GetHeaderBarArea().contains(QCursor::pos()) || GetPrefValue(PREF_LOCK_HEADER_BAR) != 0 || listOpen;
  // The bar's own state: the window itself may not be shown yet.
  if (m_frameHeaderBar->isHidden() == show)
    m_frameHeaderBar->setVisible(show);
  // Checks again for as long as the bar shows, so that it can go once the pointer has left without
  // a further move event.
  if (show)
    m_headerBarUpdateTimer->start();
}
