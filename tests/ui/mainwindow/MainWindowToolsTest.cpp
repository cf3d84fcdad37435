// The console test driver's clipboard line: written after the line that
// changed the clipboard's text, C-escaped, and not after one that left it.
#include "tests/ui/mainwindow/DriverSessionFixture.h"

#include "ui/console/ConsoleWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

class ToolsDriverLines : public DriverSession {};

struct ClipboardLineCase {
  const char* text;
  const char* line;
};

TEST_F(ToolsDriverLines, AChangedClipboardIsWrittenOnceAndEscaped)
{
  const ClipboardLineCase cases[] = {
    {"plain words", "= CLIPBOARD \"plain words\""},
    {"a\"b\\c\nd\te\rf", "= CLIPBOARD \"a\\\"b\\\\c\\nd\\te\\rf\""},
    {"bell\a|\x7f|", "= CLIPBOARD \"bell\\007|\\177|\""},
    {"", "= CLIPBOARD \"\""},
  };
  auto* edit = CConsoleWindow::Instance()->findChild<QLineEdit*>("lineEdit");
  ASSERT_NE(edit, nullptr);
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  for (const ClipboardLineCase& c : cases) {
    SCOPED_TRACE(c.line);
    // The second of three lines copies; the third copies the same text again.
    int entered = 0;
    const QString text = QString::fromUtf8(c.text);
    const auto connection = QObject::connect(edit, &QLineEdit::returnPressed, [&entered, text] {
      if (++entered >= 2)
        QGuiApplication::clipboard()->setText(text);
    });
    const QStringList out = Run({"Help", "Help", "Help"});
    QObject::disconnect(connection);
    QStringList clipboardLines;
    int at = -1;
    for (int i = 0; i < out.size(); ++i) {
      if (out[i].startsWith(QLatin1String("= CLIPBOARD "))) {
        clipboardLines << out[i];
        at = i;
      }
    }
    ASSERT_EQ(clipboardLines, QStringList{QString::fromUtf8(c.line)}) << out.join('\n').toStdString();
    // It follows the status of the second line, before the third line's output.
    EXPECT_EQ(out.mid(0, at).filter(QRegularExpression("^= STATUS ")).size(), 2);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  }
}

}  // namespace
