/*
 * Lists the program's global symbols and finds which of them a function's source text mentions.
 * Init wraps each global from the store in a CSymbol, lets SelectGlobals drop repeats and
 * variables without an address, and hands the rest to AddSymbols. GetGlobalVars is a separate path
 * that leaves the list alone and does not check whether the window is open: it fetches the
 * function's text and passes it to FindGlobalsUsedBy. Both helpers are static and keep no state
 * between calls.
 */
#include "ui/data/GlobalsWindow.h"

#include "commands/CommandIds.h"
#include "core/PrefValues.h"
#include "core/Units.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/SourceText.h"
#include "ui/framework/Input.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WindowRegistry.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QtDebug>

#include <memory>
#include <vector>

CGlobalsWindow* CGlobalsWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CGlobalsWindow>(parent, [](QWidget* p) { return new CGlobalsWindow(p); });
}

bool CGlobalsWindow::Exists()
{
  return CWindowRegistry::Exists<CGlobalsWindow>();
}

CGlobalsWindow::CGlobalsWindow(QWidget* parent) : CSymbolsWindow(parent, QStringLiteral("Global Data"))
{
  m_HasLocalSymbols = false;
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_ACTIVATE_ON_HALT, true);
  SetFlag(WF_FILTER_BAR_SHOWN, true);
  if (m_View)
    m_View->setDragDropMode(QAbstractItemView::DragOnly);
}

CGlobalsWindow::~CGlobalsWindow()
{
  CWindowRegistry::Leave(this);
}

QString CGlobalsWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  return QStringLiteral("No global data");
}

bool CGlobalsWindow::IsAcceptingUpdates() const
{
  // Holding Shift keeps the values still while the user reads them.
  return CSymbolsWindow::IsAcceptingUpdates() && !CInput::IsShiftDown();
}

// The result holds indexes into entries, in ascending order. For variable a at 0x100, variable b
// at 0x100, and constant K twice without an address, it is 0 and 2: b repeats an address and the
// second K a name.
QList<int> CGlobalsWindow::SelectGlobals(const QVector<GlobalEntry>& entries)
{
  // Variables are told apart by address, constants by name: two key sets,
  // so that an address never hides a constant whose name hashes to it.
  QSet<U64> addresses;
  QSet<uint> constantNames;
  addresses.reserve(entries.size());
  QList<int> listed;
  listed.reserve(entries.size());
  for (int i = 0; i < entries.size(); ++i) {
    const GlobalEntry& entry = entries.at(i);
    if (entry.address > 0 && addresses.contains(U64(entry.address)))
      continue;
    if (entry.constant) {
      const uint key = qHash(entry.name);
      if (constantNames.contains(key))
        continue;
      // A constant adds no address of its own, so it cannot hide a variable that comes later.
      constantNames.insert(key);
    } else {
      if (entry.address <= 0)
        continue;
      addresses.insert(U64(entry.address));
    }
    listed.append(i);
  }
  return listed;
}

void CGlobalsWindow::Init()
{
  if (!IsOpen())
    return;
  QElapsedTimer timer;
  timer.start();
  Clear();
  const ELF_SYM_LIST globals = ElfApi::GetGlobalVars();
  // This vector owns the symbols, and they are destroyed when Init returns. The list below holds
  // plain pointers into it, so AddSymbols must have finished with them by then.
  std::vector<std::unique_ptr<CSymbol>> made;
  made.reserve(size_t(globals.size()));
  QVector<GlobalEntry> entries;
  entries.reserve(globals.size());
  for (int i = 0; i < globals.size(); ++i) {
    const ELF_SYM_HANDLE handle = globals.at(i);
    // The last argument is the position in the store's full list, taken before the selection, so
    // the numbers of the listed symbols may have gaps.
    made.push_back(std::make_unique<CSymbol>(handle, ~0ull, U32(i)));
    const CSymbol& symbol = *made.back();
    entries.append({ElfApi::GetSymAddr(handle), symbol.IsConstant(), symbol.GetName()});
  }
  QSymbolList list;
  for (int i : SelectGlobals(entries))
    list.append(made[size_t(i)].get());
  AddSymbols(list);
  qDebug().noquote() << "Globals window initialized in" << FormatElapsedMs(timer.nsecsElapsed());
}

ELF_SYM_LIST CGlobalsWindow::FindGlobalsUsedBy(ELF_SYM_HANDLE function, const ELF_SYM_LIST& globals,
                                               const QString& text)
{
  ELF_SYM_LIST result;
  const QString declFile = QFileInfo(CSrcLoc::GetFilePath(ElfApi::GetDeclSrcLoc(function))).fileName();
  if (declFile.isEmpty() || text.isEmpty())
    return result;
  // The text's identifiers once; a name inside a longer one is no match.
  QSet<QStringRef> words;
  const auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
  // Splits the text into runs of letters, digits and underscores. "x += count2;" gives "x" and
  // "count2", so a global named "count" is not found in it. Words in comments and string literals
  // count too.
  for (int i = 0; i < text.size();) {
    if (!isWordChar(text.at(i))) {
      ++i;
      continue;
    }
    int end = i;
    while (end < text.size() && isWordChar(text.at(end)))
      ++end;
    words.insert(text.midRef(i, end - i));
    i = end;
  }
  for (const ELF_SYM_HANDLE global : globals) {
    const QString name = ElfApi::GetSymName(global, 0);
    // The set compares characters, not positions, so a reference to this local name finds an equal
    // word in the text. Testing the word first also spares most lookups of a source file.
    if (name.isEmpty() || !words.contains(QStringRef(&name)))
      continue;
    const QString file = QFileInfo(CSrcLoc::GetFilePath(ElfApi::GetSymSrcLoc(global))).fileName();
    // Directories are already stripped and case is ignored, so "src/Main.c" and "main.c" count as
    // the same file.
    if (file.compare(declFile, Qt::CaseInsensitive) == 0)
      result.append(global);
  }
  return result;
}

ELF_SYM_LIST CGlobalsWindow::GetGlobalVars(ELF_SYM_HANDLE function)
{
  const ElfApi::SrcRange range = ElfApi::GetFuncSrcRange(function);
  const QString text = GetSourceTextBetween(range.first, range.last);
  const ELF_SYM_LIST globals = ElfApi::GetGlobalVars();
  QElapsedTimer timer;
  timer.start();
  const ELF_SYM_LIST result = FindGlobalsUsedBy(function, globals, text);
  qDebug().noquote() << "Searched globals in function with" << int(range.last.line) - int(range.first.line)
                     << "Lines:" << timer.elapsed();
  return result;
}

void CGlobalsWindow::OnContextMenuRequested(QPoint pos)
{
  auto* menu = new CPopupMenu(this);
  AddSymbolActions(menu, {kViewSource, kViewData, kViewMemoryMap});
  menu->addSeparator();
  AddFormatMenus(pos, menu);
  if (!menu->isEmpty())
    menu->addSeparator();
  AddExpandCollapseActions(menu);
  if (!GetPrefValue(PREF_FILTER_BARS_DISABLED) && actionToggleFilterBar) {
    if (!menu->isEmpty())
      menu->addSeparator();
    menu->addAction(actionToggleFilterBar);
  }
  ShowSymbolsMenu(pos, menu);
}
