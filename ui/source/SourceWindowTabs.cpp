// The source window's tab bar: the bold, highlighted current tab while the
// window has the focus, the "*" of documents with unsaved changes, the
// current tab kept clear of the drop-down button, the drop-down list of
// tabs, right clicks that pick a tab before its menu, and presses on close
// buttons.
#include "ui/source/SourceWindow.h"

#include "ui/source/SourceEditor.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

const char kFocusedTabStyleSheet[] =
    "QTabWidget::tab-bar{left:0px}QTabBar{qproperty-drawBase:0}QTabBar::close-button {subcontrol-position:right}"
    "QTabBar::close-button:selected {image: url(:/Resources/Icons/titlebar-close-icon-white.png); icon-size:10px}"
    "QTabBar::close-button:!selected {image: url(:/Resources/Icons/titlebar-close-icon.png); icon-size:10px}"
    "QTabBar::close-button:hover {image: url(:/Resources/Icons/titlebar-close-icon-red.png); icon-size:10px}"
    "QTabBar::tab {margin-left:0px; margin-right:-6px}QTabBar::tab {padding-top:2px}"
    "QTabBar::tab {padding-bottom:2px}QTabBar::tab {padding-left:12px}QTabBar::tab {padding-right:12px}"
    "QTabBar::tab:selected {font-weight: bold; color: palette(highlighted-text)}QTabBar::tab:selected {min-width:";
const char kFocusedTabStyleSheetEnd[] = "px}QTabBar::scroller {width: 0px}";
const char kUnfocusedTabStyleSheet[] =
    "QTabWidget::tab-bar{left:0px}QTabBar{qproperty-drawBase:0}QTabBar::close-button {subcontrol-position:right}"
    "QTabBar::close-button {image: url(:/Resources/Icons/titlebar-close-icon.png); icon-size:10px}"
    "QTabBar::close-button:hover {image: url(:/Resources/Icons/titlebar-close-icon-red.png); icon-size:10px}"
    "QTabBar::tab {margin-left:0px; margin-right:-6px}QTabBar::tab {padding-top:2px}"
    "QTabBar::tab {padding-bottom:2px}QTabBar::tab {padding-left:12px}QTabBar::tab {padding-right:12px}"
    "QTabBar::scroller {width: 0px}";

// Room around the bold text of the current tab: both paddings and the close button.
const int kCurrentTabExtraWidth = 26;
// The current tab may reach this close to the drop-down button.
const int kDropDownButtonMargin = 5;
const int kBoldWeight = 75;

// Ends the press that closed a document from a close button: the next press
// may close one again.
class TabClosePressWatch : public QObject {
public:
  TabClosePressWatch(bool* closedThisPress, QObject* parent) : QObject(parent), m_closedThisPress(closedThisPress) {}

  void Arm()
  {
    *m_closedThisPress = true;
    qApp->installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override
  {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      *m_closedThisPress = false;
      qApp->removeEventFilter(this);
    }
    return false;
  }

private:
  bool* m_closedThisPress;
};

}  // namespace

void CSourceWindow::InitTabBar()
{
  GetTabBar()->installEventFilter(this);
  connect(m_tabBarDropDownButton, &QToolButton::pressed, this, &CSourceWindow::OnTabBarArrowButtonPressed);
  m_tabCloseReleaseWatch = new TabClosePressWatch(&m_tabClosedThisPress, this);
}

QTabBar* CSourceWindow::GetTabBar() const
{
  return m_tabWidget ? m_tabWidget->findChild<QTabBar*>(QStringLiteral("qt_tabwidget_tabbar")) : nullptr;
}

void CSourceWindow::UpdateDocTabBar()
{
  if (!m_tabWidget || m_tabWidget->count() == 0)
    return;
  KeepCurrentTabVisible();
  // A press on a close button of an inactive window moves the focus first
  // and reaches the button only then: the press closes the document here.
  // Closing makes the next tab current and may put its close button under
  // the same cursor, so a press closes one document at most.
  if (!(QApplication::mouseButtons() & Qt::LeftButton)) {
    m_tabClosedThisPress = false;
  } else if (!m_tabClosedThisPress) {
    QTabBar* bar = GetTabBar();
    for (int i = 0; i < bar->count(); ++i) {
      QWidget* button = bar->tabButton(i, QTabBar::RightSide);
      if (button && button->isVisible() && button->rect().contains(button->mapFromGlobal(QCursor::pos()))) {
        static_cast<TabClosePressWatch*>(m_tabCloseReleaseWatch)->Arm();
        OnTabCloseRequested(i);
        break;
      }
    }
  }
  UpdateDocTabBarHighlights();
  UpdateDocTabBarTexts();
}

void CSourceWindow::UpdateDocTabBarHighlights()
{
  QTabBar* bar = GetTabBar();
  if (!bar)
    return;
  QString styleSheet;
  QColor base;
  if (HasFocus() && m_tabWidget->count() > 0) {
    QFont bold = m_tabWidget->font();
    bold.setWeight(kBoldWeight);
    const int width = QFontMetrics(bold).horizontalAdvance(m_tabWidget->tabText(m_tabWidget->currentIndex()));
    styleSheet = QLatin1String(kFocusedTabStyleSheet) + QString::number(width + kCurrentTabExtraWidth) +
                 QLatin1String(kFocusedTabStyleSheetEnd);
    base = bar->palette().color(QPalette::Highlight);
  } else {
    styleSheet = QLatin1String(kUnfocusedTabStyleSheet);
    base = QApplication::palette().color(QPalette::Base);
  }
  // Setting a style sheet restyles every tab: only when it changes.
  if (m_tabWidget->styleSheet() != styleSheet)
    m_tabWidget->setStyleSheet(styleSheet);
  QPalette palette = bar->palette();
  bool same = true;
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    same = same && palette.brush(group, QPalette::Base) == QBrush(base);
  if (same)
    return;
  palette.setBrush(QPalette::Base, base);
  bar->setPalette(palette);
}

void CSourceWindow::UpdateDocTabBarTexts()
{
  for (int i = 0; i < m_tabWidget->count(); ++i) {
    QString text = m_tabWidget->tabText(i);
    const bool marked = text.contains(QLatin1Char('*'));
    const bool modified = GetTabFile(i).unsaved;
    if (marked == modified)
      continue;
    text.remove(QLatin1Char('*'));
    if (modified)
      text += QLatin1Char('*');
    m_tabWidget->setTabText(i, text);
  }
}

void CSourceWindow::KeepCurrentTabVisible()
{
  // A hidden bar's tabs have no place to keep visible.
  QTabBar* bar = GetTabBar();
  const int current = m_tabWidget->currentIndex();
  if (!bar || !bar->isVisible() || current < 0)
    return;
  const int limit = m_tabWidget->width() - m_tabBarDropDownButton->width() - kDropDownButtonMargin;
  if (bar->tabRect(current).right() > limit) {
    MoveTabToFront(current);
    m_tabWidget->setCurrentIndex(0);
  }
}

void CSourceWindow::OnSizeChanged(int, int)
{
  KeepCurrentTabVisible();
}

bool CSourceWindow::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::MouseButtonPress && watched == GetTabBar()) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    OnTabBarClicked(mouse->pos(), static_cast<int>(mouse->button()));
    SetFocus();
  }
  return CWindow::eventFilter(watched, event);
}

void CSourceWindow::OnTabBarClicked(QPoint pos, int button)
{
  if (button == Qt::RightButton) {
    const int tab = GetTabBar()->tabAt(pos);
    if (tab >= 0)
      m_tabWidget->setCurrentIndex(tab);
  }
  UpdateActions();
}

// The tab bar has no room for scroll buttons: the list reaches every tab.
void CSourceWindow::OnTabBarArrowButtonPressed()
{
  QMenu menu(this);
  for (int i = 0; i < m_tabWidget->count(); ++i)
    menu.addAction(m_tabWidget->tabText(i));
  // The menu's right edge lines up with the button's.
  QRect rect = m_tabBarDropDownButton->geometry();
  rect.translate(m_tabBarDropDownButton->width() - menu.sizeHint().width(), 1);
  const QPoint pos = m_tabBarDropDownButton->parentWidget()->mapToGlobal(rect.bottomLeft());
  const QAction* chosen = menu.exec(pos);
  if (!chosen)
    return;
  for (int i = 0; i < m_tabWidget->count(); ++i) {
    if (m_tabWidget->tabText(i) == chosen->text()) {
      m_tabWidget->setCurrentIndex(i);
      break;
    }
  }
}
