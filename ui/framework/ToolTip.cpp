/*
 * Shows one hover window by recording requests and letting m_ShowTimer act on them, so opening,
 * moving and hiding take place in OnShowTimerTimeout. Callers fill in the content first and then
 * call ShowAt; the timer measures the content, fixes the size, places the window and shows or
 * repaints it. RequestHide empties the content at once but leaves the hiding to the timer.
 * m_RequestPending and m_RequestShow together tell no request, a show and a hide apart, and a
 * later request replaces an earlier one. Layout gives ComputeSize and paintEvent the same bands,
 * so size and drawing agree.
 */
#include "ui/framework/ToolTip.h"

#include "core/PrefValues.h"
#include "core/TextUtils.h"
#include "core/ToolTipSink.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "core/ui/WidgetUtils.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdlib>

namespace {

const int kMoveDelayMs = 200;  // a visible tool tip follows the mouse after this
const int kWatchdogMs = 500;
const int kMinMove = 3;        // pixels the mouse must move to move the tool tip
const int kLongHeader = 50;    // characters from which the description goes to the body
const QPoint kMouseOffset(12, 17);
const int kTipTextIndent = 6;

// Replaces the title and rows but leaves the description as it was; nothing appears until ShowAt
// is called.
QString TakeValueToolTip(const QString& title, const QStringList& names, const QStringList& values)
{
  CToolTip* tip = CToolTip::Instance();
  tip->m_Title = title;
  tip->SetNameValueLists(names, values);
  return tip->GetText();
}

// The steady clock does not jump when the system time is set, so a hold-off keeps its length.
I64 NowMs()
{
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString FirstSentence(const QString& description)
{
  const int dot = description.indexOf('.');
  return dot < 0 ? description : description.left(dot);
}

// A title of 3 characters and the separator's 3 leave room for a sentence of 43: that makes 49 and
// stays in the header, while one more makes 50 and sends the description to the body.
bool IsLong(const QString& title, const QString& description)
{
  return (title + " - " + FirstSentence(description)).length() >= kLongHeader;
}

bool IsUnderMouse(const QWidget* w, const QPoint& globalPos)
{
  return w && w->isVisible() && w->rect().contains(w->mapFromGlobal(globalPos));
}

}  // namespace

CToolTip* CToolTip::Instance()
{
  static CToolTip* tip = nullptr;
  if (!tip) {
    tip = new CToolTip;
    // Registered after tip is set, because TakeValueToolTip calls Instance itself.
    SetToolTipSink(TakeValueToolTip);
  }
  return tip;
}

CToolTip::CToolTip() : QWidget(nullptr, Qt::ToolTip)
{
  m_ShowTimer = new QTimer(this);
  m_ShowTimer->setSingleShot(true);
  m_ShowTimer->setInterval(0);
  m_WatchdogTimer = new QTimer(this);
  m_WatchdogTimer->setInterval(kWatchdogMs);
  connect(m_ShowTimer, &QTimer::timeout, this, &CToolTip::OnShowTimerTimeout);
  connect(m_WatchdogTimer, &QTimer::timeout, this, &CToolTip::OnWatchdogTimerTimeout);
  MeasureRows();
}

void CToolTip::SetText(const QString& text)
{
  m_Description = WrapText(text).join(QLatin1Char('\n'));
}

void CToolTip::SetNameValueLists(const QStringList& names, const QStringList& values)
{
  m_Names.clear();
  m_Values.clear();
  for (int i = 0; i < names.size(); ++i) {
    m_Names.append(names.at(i));
    m_Values.append(i < values.size() ? values.at(i) : QString());
  }
}

QString CToolTip::GetHeaderText() const
{
  if (m_Description.isEmpty() || IsLong(m_Title, m_Description))
    return m_Title;
  return m_Title + " - " + FirstSentence(m_Description);
}

QString CToolTip::GetBodyText() const
{
  return IsLong(m_Title, m_Description) ? m_Description : QString();
}

void CToolTip::ShowAt(const QPoint& globalPos, int delay)
{
  if (GetPrefValue(PREF_SHOW_TOOLTIPS) == 0 || NowMs() < m_HoldOffDeadline)
    return;
  // A null position means that nothing has been shown since the last Clear, so the same spot works
  // again after a hide. Both axes must be under the limit: a move of 2 and 2 pixels is ignored,
  // one of 3 and 0 is not.
  if (!m_LastShownPos.isNull() && std::abs(globalPos.x() - m_LastShownPos.x()) < kMinMove &&
      std::abs(globalPos.y() - m_LastShownPos.y()) < kMinMove)
    return;
  // Read before the flags change. A show already waiting keeps its running timer, so a mouse that
  // keeps moving cannot put it off; a pending hide is overridden and the timer restarted.
  const bool showWasPending = IsShowPending();
  m_RequestPending = true;
  m_RequestShow = true;
  m_RequestPos = globalPos;
  if (!showWasPending) {
    m_ShowTimer->start(isVisible() ? kMoveDelayMs : qMax(delay, 0));
    m_WatchdogTimer->start();
  }
}

void CToolTip::RequestHide()
{
  // Clear records the hide but starts no timer, hence the start that follows.
  Clear();
  m_ShowTimer->start(0);
}

void CToolTip::Cancel()
{
  if (!IsHidePending())
    RequestHide();
}

void CToolTip::HoldOff(int ms)
{
  Cancel();
  // HoldOff(500) at 10000 ms refuses ShowAt up to 10499. Each call replaces the deadline, even
  // with an earlier one.
  m_HoldOffDeadline = NowMs() + ms;
}

void CToolTip::Clear()
{
  m_Title.clear();
  m_Description.clear();
  m_Names.clear();
  m_Values.clear();
  m_Size = QSize(-1, -1);
  // The zero counts keep paintEvent away from the emptied lists if the window is repainted before
  // it is hidden.
  m_NameWidth = m_NameCount = m_ValueWidth = m_ValueCount = m_LineSpacing = 0;
  m_LastShownPos = QPoint();
  m_RequestPending = true;
  m_RequestShow = false;
  m_RequestPos = QPoint();
}

void CToolTip::OnShowTimerTimeout()
{
  if (m_RequestPending && m_RequestShow) {
    m_LastShownPos = m_RequestPos;
    // The order matters: ComputeSize needs the measured widths and line spacing, and KeepOnScreen
    // needs m_Size.
    MeasureRows();
    m_Size = ComputeSize();
    setFixedSize(m_Size);
    move(KeepOnScreen(m_LastShownPos + kMouseOffset));
    if (isVisible())
      update();
    else
      show();
  } else if (m_RequestPending) {
    hide();
    Clear();
    m_WatchdogTimer->stop();
  }
  // Clear has just marked a hide as pending again, so the flags are reset after the branches.
  // Otherwise Cancel and the watchdog would take a hide to be on its way and do nothing until the
  // next ShowAt.
  m_RequestPending = false;
  m_RequestShow = false;
  m_RequestPos = QPoint();
}

void CToolTip::OnWatchdogTimerTimeout()
{
  if (IsHidePending())
    return;
  const QPoint mouse = QCursor::pos();
  if (IsUnderMouse(QApplication::activeWindow(), mouse) || IsUnderMouse(QApplication::focusWidget(), mouse) ||
      IsUnderMouse(FindMainWindow(), mouse))
    return;
  RequestHide();
}

void CToolTip::MeasureRows()
{
  setFont(GetFont(FONT_APP));
  const QFontMetrics fm(font());
  m_LineSpacing = fm.lineSpacing();
  m_NameWidth = 0;
  for (const QString& name : m_Names)
    m_NameWidth = qMax(m_NameWidth, fm.horizontalAdvance(name));
  m_ValueWidth = 0;
  for (const QString& value : m_Values)
    m_ValueWidth = qMax(m_ValueWidth, fm.horizontalAdvance(value));
  m_NameCount = m_Names.size();
  m_ValueCount = m_Values.size();
}

QRect CToolTip::TextRect(const QString& text) const
{
  if (text.isEmpty())
    return QRect();
  const QFontMetrics fm(font());
  // boundingRect treats a newline as an ordinary character, so each line is measured alone. The
  // height comes from the line count, not from the glyphs.
  const QStringList lines = text.split('\n');
  QRect united;
  for (const QString& line : lines)
    united |= fm.boundingRect(line);
  united.moveTo(0, 0);
  united.setHeight(lines.size() * m_LineSpacing);
  return united;
}

CToolTip::Bands CToolTip::Layout() const
{
  // With a line spacing of 16, a one-line header, no body and three rows, the header is 23 high,
  // the body starts at 24 with height 0, and the rows start at 25 and are 48 high. ComputeSize
  // makes that 23 + 48 + 4 = 75.
  const QRect headerText = TextRect(GetHeaderText());
  const QRect bodyText = TextRect(GetBodyText());
  const int headerHeight = headerText.isValid() ? headerText.height() + 7 : 0;
  const int bodyHeight = bodyText.isValid() ? bodyText.height() + 6 : 0;
  const int width = m_Size.isValid() ? m_Size.width() : this->width();
  Bands bands;
  bands.textWidth = qMax(headerText.width(), bodyText.width());
  bands.header = QRect(0, 0, width, headerHeight);
  bands.body = QRect(0, headerHeight + 1, width, bodyHeight);
  bands.rows = QRect(0, bands.body.top() + bodyHeight + 1,
                     QFontMetrics(font()).horizontalAdvance('W') + m_NameWidth + m_ValueWidth,
                     m_NameCount * m_LineSpacing);
  return bands;
}

QSize CToolTip::ComputeSize() const
{
  // Layout may still use the old window width here, but the text width, row width and heights
  // taken from it do not depend on that.
  const Bands bands = Layout();
  const int width = qMax(bands.textWidth, bands.rows.width()) + 12;
  const int textHeight = bands.header.height() + bands.body.height();
  return QSize(width, m_NameCount > 0 ? textHeight + bands.rows.height() + 4 : textHeight + 1);
}

QPoint CToolTip::KeepOnScreen(const QPoint& target) const
{
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen)
    return target;
  const QRect area = screen->geometry();
  const QRect r(target, m_Size);
  if (area.contains(r))
    return target;
  // Each axis flips to the other side of the mouse on its own. On a screen 1920 wide with the
  // mouse at x 1900, a tip 100 wide is wanted at 1912 and goes to 1912 - 100 - 24 = 1788, ending
  // 12 pixels short of the mouse.
  QPoint pos = target;
  if (r.right() > area.right())
    pos.setX(target.x() - r.width() - 24);
  if (r.bottom() > area.bottom())
    pos.setY(target.y() - r.height() - 17);
  return pos;
}

void CToolTip::paintEvent(QPaintEvent*)
{
  QPainter p(this);
  const QPalette& pal = palette();
  const QColor background = pal.color(QPalette::ToolTipBase);
  QColor text = pal.color(QPalette::ToolTipText);
  // Text too close to the background in lightness would be unreadable, so another colour replaces
  // it.
  if (std::abs(text.lightnessF() - background.lightnessF()) < 0.2)
    text = GetTextColor(true);
  p.fillRect(rect(), background);

  const Bands bands = Layout();
  // Not clipped: a low underscore would vanish at the bottom of its row.
  const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip;
  const QString body = GetBodyText();
  if (!body.isEmpty()) {
    p.fillRect(bands.body, background);
    p.setPen(text);
    p.drawText(bands.body.adjusted(kTipTextIndent, 0, 0, 0), flags, body);
  }
  const QString header = GetHeaderText();
  if (!header.isEmpty()) {
    p.fillRect(bands.header, background);
    if (m_NameCount > 0) {
      p.setPen(ShadeColor(text, 170));
      p.drawLine(bands.header.bottomLeft(), bands.header.bottomRight());
    }
    p.setPen(text);
    p.drawText(bands.header.adjusted(kTipTextIndent, 0, 0, 0), flags, header);
  }
  // Must stay equal to the name column plus gap that Layout counts in the row width.
  const int valueLeft = QFontMetrics(font()).horizontalAdvance('W') + m_NameWidth;
  p.setPen(text);
  for (int i = 0; i < m_NameCount; ++i) {
    // The strip runs to the right edge: the indent would clip a value within the block's width.
    const QRect row(bands.rows.left(), bands.rows.top() + i * m_LineSpacing, width(), m_LineSpacing);
    p.drawText(row.adjusted(kTipTextIndent, 0, 0, 0), flags, m_Names.at(i));
    const QRect value(row.left() + valueLeft, row.top(), row.width() - valueLeft, m_LineSpacing);
    p.drawText(value.adjusted(kTipTextIndent, 0, 0, 0), flags, m_Values.value(i));
  }
}
