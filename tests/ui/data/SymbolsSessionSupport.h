// Shared by the symbol data window tests on the simulated "MPS2-AN386": a
// value as gdb's "print" and a window both show it, and a session fixture
// that shows a dock, continues to the next halt, unwinds the call stack as
// the call stack window does and waits for the rows' values.
#pragma once

#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "ui/data/SymbolsWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TreeView.h"
#include "values/CallStack.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

namespace symbols_test {

// A value as gdb and the window both show it: a number, or a name or text.
struct Shown {
  bool number = false;
  long double value = 0;
  std::string text;
};

inline std::ostream& operator<<(std::ostream& os, const Shown& s)
{
  return s.number ? os << static_cast<double>(s.value) : os << '"' << s.text << '"';
}

inline bool operator==(const Shown& a, const Shown& b)
{
  if (a.number != b.number)
    return false;
  if (!a.number)
    return a.text == b.text;
  if (a.value == b.value)
    return true;
  const long double scale = std::max(std::fabs(a.value), std::fabs(b.value));
  return std::fabs(a.value - b.value) <= scale * 1e-6L;
}

// gdb's "print" value: a type prefix dropped, then a string, a number or a name.
inline Shown FromGdb(std::string v)
{
  while (!v.empty() && (v[0] == '(' || v[0] == '{')) {
    const char close = v[0] == '(' ? ')' : '}';
    int depth = 0;
    size_t i = 0;
    for (; i < v.size(); ++i) {
      if (v[i] == v[0])
        ++depth;
      else if (v[i] == close && --depth == 0)
        break;
    }
    v = i + 2 <= v.size() ? v.substr(i + 2) : std::string();
  }
  Shown s;
  if (!v.empty() && v[0] == '"') {
    s.text = v.substr(1, v.find('"', 1) - 1);
    // Zeros padding the array are no text.
    s.text = s.text.substr(0, s.text.find("\\000"));
    return s;
  }
  const std::string token = v.substr(0, v.find(' '));
  if (token == "true" || token == "false") {
    s.number = true;
    s.value = token == "true";
    return s;
  }
  char* end = nullptr;
  const long double value = std::strtold(token.c_str(), &end);
  if (end && *end == '\0' && !token.empty()) {
    s.number = true;
    s.value = value;
    return s;
  }
  s.text = token;
  return s;
}

// The window's value text: a string, a name (enumerator), or a number in
// the item's format with its blanks and the character or text after it.
inline Shown FromWindow(const QString& text, int format)
{
  Shown s;
  QString v = text.trimmed();
  if (v.startsWith('"')) {
    s.text = v.mid(1, v.indexOf('"', 1) - 1).toStdString();
    return s;
  }
  if (!v.isEmpty() && (v[0].isLetter() || v[0] == '_') && !v.startsWith("0x")) {
    s.text = v.section(' ', 0, 0).toStdString();
    return s;
  }
  const int cut = v.indexOf(QRegularExpression("[\"(]"));
  if (cut > 0)
    v = v.left(cut);
  v.remove(QRegularExpression("[\\s\\p{Zs}]"));
  bool ok = false;
  s.number = true;
  if (format == 16) {
    if (v.startsWith("0x"))
      v = v.mid(2);
    s.value = static_cast<long double>(v.toULongLong(&ok, 16));
  } else {
    s.value = std::strtold(v.toLatin1().constData(), nullptr);
  }
  return s;
}

// The value of a gdb "print" answer ("$3 = 4" gives "4"); empty without one.
inline std::string PrintValue(const std::string& answer)
{
  const size_t eq = answer.find(" = ");
  return eq == std::string::npos ? std::string() : answer.substr(eq + 3);
}

class SymbolsSessionBase : public TypedConsoleSession {
protected:
  // A row at any depth waits for its value.
  static bool HasPending(CSymbolsDataModel* model, const QModelIndex& parent = QModelIndex())
  {
    for (int row = 0; row < model->rowCount(parent); ++row) {
      const QModelIndex index = model->index(row, 0, parent);
      if (model->GetReadState(index) == SYM_PENDING || HasPending(model, index))
        return true;
    }
    return false;
  }

  // Every row in view (only the rows shown are read), the coalesced update
  // done and every read asked for answered.
  static void WaitForReads(CSymbolsWindow* window)
  {
    CSymbolsDataModel* model = window->GetSymbolsModel();
    window->GetView()->setMinimumHeight(4000);
    QApplication::processEvents();
    WaitUntil([window, model] { return !window->IsUpdatePending() && !HasPending(model); });
  }

  // Every root row read: none pending, none stale.
  static void WaitForValues(CSymbolsWindow* window)
  {
    CSymbolsDataModel* model = window->GetSymbolsModel();
    window->GetView()->setMinimumHeight(4000);
    QApplication::processEvents();
    window->UpdateData();
    WaitUntil([model] {
      for (int row = 0; row < model->GetRootCount(); ++row)
        if (model->GetReadState(model->index(row, 0)) == SYM_PENDING)
          return false;
      return true;
    });
    QStringList unread;
    for (int row = 0; row < model->GetRootCount(); ++row)
      if (model->GetReadState(model->index(row, 0)) != SYM_VALID)
        unread << model->index(row, 0).data().toString() + "=" + QString::number(model->GetReadState(model->index(row, 0)));
    EXPECT_TRUE(unread.isEmpty()) << unread.join(", ").toStdString();
  }

  // Continued until the target halts again; the halt's function.
  QString ContinueToHalt()
  {
    Type("Debug.Continue");
    WaitUntil([] {
      CDevice* d = CDevice::Instance();
      return d->Halted && !d->IsJobScheduled(JT_ANY);
    });
    EXPECT_TRUE(CDevice::Instance()->Halted);
    return ElfApi::GetSymName(ElfApi::GetFuncAtAddr(Pc(), true), 0);
  }
};

}  // namespace symbols_test
