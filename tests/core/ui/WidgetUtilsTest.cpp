/*
 * Tests the free helper functions for widgets: shortcut texts, window placement, styling, layouts,
 * tool bars, wheel events and file dialogs. The tests build their own widgets, call one or two
 * helpers and read the result back from the widget. Many end with a null argument, which the
 * helper has to accept without effect or answer with an empty result. The active window, the mouse
 * position and the wheel remainder outlast a single call, so the order of steps matters where they
 * are used.
 */
#include "core/EnumTable.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "core/ui/WidgetUtils.h"
#include "tests/core/ui/TestPalette.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestPrefs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

TEST(WidgetUtils, KeyToShortcutText)
{
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
  const Qt::KeyboardModifiers alt = Qt::AltModifier;
  // The modifiers are passed by pointer, and null means the same as no modifier. The text puts
  // Ctrl before Shift before Alt.
  const struct {
    int key;
    const Qt::KeyboardModifiers* modifiers;
    const char* text;
  } cases[] = {{Qt::Key_F5, &ctrlShift, "Ctrl+Shift+F5"}, {Qt::Key_F5, &none, "F5"}, {Qt::Key_F5, nullptr, "F5"},
               {Qt::Key_A, &all, "Ctrl+Shift+Alt+A"},     {Qt::Key_Delete, &alt, "Alt+Del"}};
  for (const auto& c : cases)
    EXPECT_EQ(KeyToShortcutText(c.key, c.modifiers), c.text);
}

TEST(WidgetUtils, SessionSaveFlags)
{
  TestPrefs prefs;
  // A set bit switches saving off. With 8 breakpoints are not saved, while 0xFFFFFFFE leaves bit 0
  // clear and so still saves the window layout.
  const struct {
    // 64 bits wide, so that 0xFFFFFFFF stays a positive number and doesn't turn into -1.
    I64 preference;
    int flag;
    bool disabled;
  } cases[] = {{0, DISABLE_SAVE_BREAKPOINTS, false},      {8, DISABLE_SAVE_BREAKPOINTS, true},
               {0xFFFFFFFF, DISABLE_SAVE_BREAKPOINTS, true}, {0xFFFFFFFF, DISABLE_SAVE_WINDOW_LAYOUT, true},
               {1 | 4, DISABLE_SAVE_TABLE_LAYOUT, false},   {1 | 4, DISABLE_SAVE_OPEN_FILES, true},
               {0xFFFFFFFE, DISABLE_SAVE_WINDOW_LAYOUT, false}};
  for (const auto& c : cases) {
    prefs.Set(PREF_SESSION_SAVE_FLAGS, c.preference);
    EXPECT_EQ(IsSessionSaveDisabled(c.flag), c.disabled) << c.preference << " " << c.flag;
  }
}

TEST(WidgetUtils, FindMainWindow)
{
  // Holds as long as no earlier test leaves a widget with the main window's name alive.
  EXPECT_EQ(FindMainWindow(), nullptr);
  QWidget other;
  QWidget main;
  // The object name is what identifies the window: none of these widgets is shown, and the unnamed
  // one and the child must be passed over.
  main.setObjectName("MainWindow");
  QWidget child(&main);
  EXPECT_EQ(FindMainWindow(), &main);
}

TEST(WidgetUtils, Centring)
{
  QWidget parent;
  parent.setGeometry(100, 50, 300, 200);  // centre (249, 149)
  // The dialog flag makes this a window despite its parent, so its geometry is in screen
  // coordinates like the parent's.
  QWidget dialog(&parent, Qt::Dialog);
  dialog.resize(100, 41);
  CenterOnParent(&dialog);
  // Half the size is taken off the centre, with halves truncated: 249 - 100 / 2 = 199 and 149 - 41
  // / 2 = 129.
  EXPECT_EQ(dialog.geometry(), QRect(199, 129, 100, 41));

  QWidget reference;
  reference.setGeometry(-11, 0, 10, 11);  // centre (-6, 5): (-11 + -2) / 2 truncates towards zero
  QWidget w;
  w.resize(4, 4);
  CenterOnWidget(&w, &reference);
  // -6 - 2 = -8 and 5 - 2 = 3. A centre rounded down would be -7 and give -9.
  EXPECT_EQ(w.geometry().topLeft(), QPoint(-8, 3));
  CenterOnWidget(&w, nullptr);
  CenterOnParent(nullptr);
  CenterOnParent(&w);  // no parent: unchanged
  EXPECT_EQ(w.geometry().topLeft(), QPoint(-8, 3));
}

TEST(WidgetUtils, DialogStyleFontsAndBackgrounds)
{
  UseTestPalette();
  ResetColorPref(COLOR_TABLE_GRID_LINES);
  ResetFont(FONT_APP);
  QDialog dialog;
  // An earlier style sheet has to be replaced and not extended; the exact comparison below would
  // show any remainder.
  dialog.setStyleSheet("color: red");
  auto* label = new QLabel("x", &dialog);
  // A label inside a label, to show that the font reaches deeper than the direct children.
  auto* inner = new QLabel("y", label);
  ApplyDialogStyle(&dialog);
  // A title bar with a close button and nothing else (Qt may add the system menu).
  const uint flags = uint(dialog.windowFlags());
  // The mask ignores additional bits, so this tests that the wanted flags are present; the next
  // check tests that the unwanted ones are absent.
  EXPECT_EQ(flags & 0x0A001003u, 0x0A001003u);
  EXPECT_EQ(flags & uint(Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint), 0u);
  EXPECT_EQ(dialog.font().toString(), GetFont(FONT_APP).toString());
  EXPECT_EQ(inner->font().toString(), GetFont(FONT_APP).toString());
  EXPECT_EQ(dialog.styleSheet(), "gridline-color:" + GetPrefColor(COLOR_TABLE_GRID_LINES).darker(120).name());

  SetBackgroundColor(label, QColor(1, 2, 3));
  EXPECT_EQ(label->styleSheet(), "QWidget {background:#010203}");
  // This overload takes a palette role and looks the colour up in the widget's own palette.
  SetBackgroundColor(label, QPalette::Window);
  EXPECT_EQ(label->styleSheet(), "QWidget {background:" + label->palette().color(QPalette::Window).name() + "}");
  ApplyDialogStyle(nullptr);
  SetBackgroundColor(nullptr, Qt::red);
  SetFontRecursive(nullptr, QFont());
}

TEST(WidgetUtils, ClearLayoutDeletesItemsWidgetsAndNestedLayouts)
{
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  // A QPointer becomes null when its object is destroyed. No events are processed before the
  // checks, so the widgets have to be deleted at once and not later.
  QPointer<QLabel> top = new QLabel("a");
  layout->addWidget(top);
  auto* nested = new QHBoxLayout;
  QPointer<QLabel> deep = new QLabel("b");
  nested->addWidget(deep);
  // Stretches and spacings are items with neither widget nor layout, which the clearing has to
  // handle as well.
  nested->addStretch();
  layout->addLayout(nested);
  layout->addSpacing(5);
  ClearLayout(layout);
  // The layout itself survives, empty, and still belongs to its host.
  EXPECT_EQ(layout->count(), 0);
  EXPECT_TRUE(top.isNull());
  EXPECT_TRUE(deep.isNull());
  ClearLayout(nullptr);
}

TEST(WidgetUtils, SetupToolBar)
{
  QToolBar bar;
  QMenu menu;
  QAction* withMenu = bar.addAction("Run");
  withMenu->setMenu(&menu);
  QAction* plain = bar.addAction("Stop");
  SetupToolBar(&bar);
  // Equal minimum and maximum fix the height.
  EXPECT_EQ(bar.minimumHeight(), 26);
  EXPECT_EQ(bar.maximumHeight(), 26);
  // A button whose action has a menu opens it on a plain click; the button without one keeps its
  // own mode.
  EXPECT_EQ(qobject_cast<QToolButton*>(bar.widgetForAction(withMenu))->popupMode(), QToolButton::InstantPopup);
  EXPECT_NE(qobject_cast<QToolButton*>(bar.widgetForAction(plain))->popupMode(), QToolButton::InstantPopup);
  SetupToolBar(nullptr);
}

// Stands in for the widget that receives forwarded wheel events and records the vertical delta of
// each.
class WheelTarget : public QObject {
public:
  QList<int> deltas;

protected:
  bool event(QEvent* e) override
  {
    if (e->type() != QEvent::Wheel)
      return QObject::event(e);
    // The cast relies on the type check above.
    deltas.append(static_cast<QWheelEvent*>(e)->angleDelta().y());
    return true;
  }
};

// Sends one vertical turn through the helper. The event lives on the stack, so it must be
// delivered before the helper returns.
void Wheel(int delta, QObject* target)
{
  QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  ForwardWheelEvent(&event, target);
}

TEST(WidgetUtils, WheelForwarding)
{
  // One target for the whole sequence, because small turns add up from call to call. -120 arrives
  // as -1; the first 60 sends nothing, the second completes 120 and arrives as 1; 120 and 240
  // arrive unchanged.
  WheelTarget target;
  Wheel(-120, &target);
  EXPECT_EQ(target.deltas, QList<int>{-1});
  Wheel(60, &target);
  EXPECT_EQ(target.deltas.size(), 1);
  Wheel(60, &target);
  EXPECT_EQ(target.deltas, (QList<int>{-1, 1}));
  Wheel(120, &target);
  Wheel(240, &target);
  EXPECT_EQ(target.deltas, (QList<int>{-1, 1, 120, 240}));
  Wheel(-40, &target);
  Wheel(-40, &target);
  Wheel(-40, &target);
  // Three turns of -40 add up to -120 and arrive as one step. The last entry was 240 before, so
  // this one is new.
  EXPECT_EQ(target.deltas.last(), -1);
  ForwardWheelEvent(nullptr, &target);
  Wheel(120, nullptr);
}

TEST(WidgetUtils, FileDialogsGiveTheChosenPath)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("program.elf");
  // The file has to exist, since an open dialog doesn't accept a name it can't find.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  {
    // Set up before the call, because the modal dialog blocks until it is answered.
    ModalAnswer<QFileDialog> answer([&](QFileDialog* d) {
      d->selectFile(path);
      // Called by name because QFileDialog declares this slot protected.
      QMetaObject::invokeMethod(d, "accept");
    });
    EXPECT_EQ(GetOpenFileName(nullptr, nullptr, "Open File", dir.path(), "Program files (*.elf)"), path);
  }
  {
    ModalAnswer<QFileDialog> answer([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(GetSaveFileName(nullptr, nullptr, "Save", dir.path(), "*.bin"), QString());
    // Proves that a dialog did appear, so the empty path comes from the rejection.
    EXPECT_EQ(answer.Shown(), 1);
  }
}

// Centred on the active window, else on the mouse cursor, by the dialog's
// current size (halves truncated), raised by a title bar's height.
TEST(WidgetUtils, DialogShowPosition)
{
  const int titleBar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
  QWidget window;
  window.setGeometry(100, 50, 301, 200);  // own centre ((0 + 300) / 2, (0 + 199) / 2) = (150, 99)
  window.show();
  QCoreApplication::processEvents();
  QApplication::setActiveWindow(&window);
  // Everything below depends on the activation, so the test stops if the platform refused it.
  ASSERT_EQ(QApplication::activeWindow(), &window);
  const QPoint centre = window.geometry().topLeft() + QPoint(150, 99);
  const struct {
    QSize size;
    QPoint offset;
  } cases[] = {{{100, 40}, {-50, -20}}, {{101, 41}, {-50, -20}}, {{0, 0}, {0, 0}}, {{600, 500}, {-300, -250}}};
  // The centre is (250, 149). A 101 by 41 dialog lands where a 100 by 40 one does, and 600 by 500
  // gives (-50, -101) before the title bar is taken off: the position is not limited to the
  // screen.
  for (const auto& c : cases) {
    QWidget dialog;
    dialog.resize(c.size);
    EXPECT_EQ(GetDialogShowPos(&dialog), centre + c.offset - QPoint(0, titleBar)) << c.size.width();
  }
  // Without a dialog there is neither a size nor a title bar to take off.
  EXPECT_EQ(GetDialogShowPos(nullptr), centre);

  QApplication::setActiveWindow(nullptr);
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  QCursor::setPos(QPoint(500, 400));
  QWidget dialog;
  dialog.resize(100, 40);
  // The position is read back, because a platform may not move the pointer as asked.
  EXPECT_EQ(GetDialogShowPos(&dialog), QCursor::pos() - QPoint(50, 20 + titleBar));
}

TEST(WidgetUtils, ComboBoxItems)
{
  QComboBox combo;
  EXPECT_TRUE(GetComboBoxItems(&combo).isEmpty());
  // The empty text must be kept and the order left unsorted; the current item has no influence.
  combo.addItems({"b", "", "a"});
  combo.setCurrentIndex(2);
  EXPECT_EQ(GetComboBoxItems(&combo), QStringList({"b", "", "a"}));
  EXPECT_TRUE(GetComboBoxItems(nullptr).isEmpty());
}

TEST(WidgetUtils, CreateFrame)
{
  QWidget parent;
  const struct {
    QFrame::Shape shape;
    QFrame::Shadow shadow;
  } cases[] = {{QFrame::NoFrame, QFrame::Plain}, {QFrame::HLine, QFrame::Sunken}, {QFrame::StyledPanel, QFrame::Raised}};
  for (const auto& c : cases) {
    // The parent owns these frames and deletes them at the end of the test.
    QFrame* frame = CreateFrame("frameX", &parent, c.shape, c.shadow);
    EXPECT_EQ(frame->parent(), &parent);
    EXPECT_EQ(frame->objectName(), "frameX");
    EXPECT_EQ(frame->frameShape(), c.shape);
    EXPECT_EQ(frame->frameShadow(), c.shadow);
  }
  // Shape and shadow may be left out, which gives no frame. Without a parent the caller has to
  // delete it.
  QFrame* plain = CreateFrame("plain", nullptr);
  EXPECT_EQ(plain->frameShape(), QFrame::NoFrame);
  delete plain;
}

TEST(WidgetUtils, EqualButtonWidths)
{
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults);
  // Measured before the first call, from the buttons' own size hints.
  int widest = 0;
  for (const QAbstractButton* b : box.buttons())
    widest = qMax(widest, b->sizeHint().width());
  // The width is the larger of the widest button and the given minimum.
  const struct {
    int minimum;
    int width;
  } cases[] = {{0, widest}, {25, qMax(25, widest)}, {widest + 40, widest + 40}};
  for (const auto& c : cases) {
    EqualizeButtonWidths(&box, c.minimum);
    for (const QAbstractButton* b : box.buttons())
      EXPECT_EQ(b->minimumWidth(), c.width) << c.minimum;
  }
  EqualizeButtonWidths(nullptr, 25);
}

}  // namespace
