/*
 * Builds the bar's panels and brings them in line with the stored state. The setters and progress
 * calls change fields and arm the timer; its timeout settles a pending end of progress and then
 * calls Refresh, which compares each widget with its field and writes only the differences. The
 * static progress calls and the table of lambdas both go through Instance, so they reach the
 * program's one bar. That bar installs the table when it is made and removes it when it is
 * destroyed.
 */
#include "ui/framework/StatusBar.h"

#include "core/ProgressOutput.h"
#include "core/ui/WidgetUtils.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

namespace {

const int kRefreshIntervalMs = 50;

// The program's status bar; null again once its parent has deleted it.
QPointer<CStatusBar>& TheStatusBar()
{
  static QPointer<CStatusBar> bar;
  return bar;
}

// The lower layers' progress reports, on the program's status bar.
const PROGRESS_OUTPUT kProgressOutput = {
  [](const QString& text) { CStatusBar::Instance()->SetProgressMessage(text); },
  [](int minimum, int maximum) { CStatusBar::Instance()->StartProgress(minimum, maximum); },
  [](int value) { CStatusBar::Instance()->SetProgressValue(value); },
  [] { CStatusBar::Instance()->EndProgress(); },
};

// The parent owns the frame; the caller still has to add it to a layout.
QFrame* SunkenPanel(QWidget* parent, const char* name)
{
  auto* frame = new QFrame(parent);
  frame->setObjectName(name);
  frame->setFrameShape(QFrame::Panel);
  frame->setFrameShadow(QFrame::Sunken);
  return frame;
}

// Constructing the layout with an owner installs it there, so a widget can be passed here only
// once.
QHBoxLayout* BoxLayout(QWidget* owner, const char* name, int spacing, int left, int top, int right, int bottom)
{
  auto* layout = new QHBoxLayout(owner);
  layout->setObjectName(name);
  layout->setSpacing(spacing);
  layout->setContentsMargins(left, top, right, bottom);
  return layout;
}

QLabel* Label(QWidget* parent, const char* name, const char* text)
{
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

}  // namespace

// The parent counts only in the call that makes the bar. A progress report that comes first makes
// it without a parent, and a later call's parent is then ignored.
CStatusBar* CStatusBar::Instance(QWidget* parent)
{
  QPointer<CStatusBar>& bar = TheStatusBar();
  if (!bar) {
    bar = new CStatusBar(parent);
    SetProgressOutput(&kProgressOutput);
  }
  return bar;
}

CStatusBar::CStatusBar(QWidget* parent) : QStatusBar(parent)
{
  m_Form = new QWidget(this);
  BuildForm(m_Form);
  // A permanent widget stays shown while the toolkit holds a temporary
  // message; the message itself is shown in the status label (Refresh).
  addPermanentWidget(m_Form, 1);
  setContentsMargins(0, 0, 0, 0);
  m_Form->setMinimumHeight(fontMetrics().height() + 3);

  m_Timer = new QTimer(this);
  m_Timer->setSingleShot(true);
  m_Timer->setInterval(kRefreshIntervalMs);
  connect(m_Timer, &QTimer::timeout, this, &CStatusBar::OnTimerTimeout);
  connect(this, &QStatusBar::messageChanged, this, &CStatusBar::OnTempStatusMsgChanged);
  // The first refresh replaces the form's sample texts.
  m_Timer->start();
}

CStatusBar::~CStatusBar()
{
  // The guarded pointer is cleared only by the base class destructors, so it still equals this
  // here. A bar that stands alone fails the test and leaves the program's progress output in
  // place.
  if (TheStatusBar() == this)
    SetProgressOutput(nullptr);
}

// Lays out three sunken panels in a row. The status panel expands and takes the spare width, while
// the cursor and connection panels keep to the size of their texts.
void CStatusBar::BuildForm(QWidget* form)
{
  form->setObjectName("StatusBar");
  form->setWindowTitle("StatusBar");
  form->resize(576, 28);
  form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  QHBoxLayout* formLayout = BoxLayout(form, "horizontalLayout_5", 2, 0, 0, 0, 0);

  QFrame* frameStatus = SunkenPanel(form, "frameStatus");
  frameStatus->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  QHBoxLayout* statusLayout = BoxLayout(frameStatus, "horizontalLayout", 6, 4, 0, 2, 0);
  m_LabelStatus = Label(frameStatus, "labelStatus", "Opening Data File...");
  statusLayout->addWidget(m_LabelStatus);
  // The progress bar sits in a frame of its own, whose margins of 2 above and 3 below keep it off
  // the panel's edge.
  auto* frameProgressBar = new QFrame(frameStatus);
  frameProgressBar->setObjectName("frameProgressBar");
  frameProgressBar->setFrameShape(QFrame::NoFrame);
  QHBoxLayout* progressLayout = BoxLayout(frameProgressBar, "horizontalLayout_2", 0, 0, 2, 0, 3);
  m_ProgressBar = new QProgressBar(frameProgressBar);
  m_ProgressBar->setObjectName("progressBar");
  m_ProgressBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  m_ProgressBar->setStyleSheet("border:0px;background-color:transparent");
  m_ProgressBar->setTextVisible(false);
  m_ProgressBar->setFormat("%p%");
  m_ProgressBar->setValue(100);
  progressLayout->addWidget(m_ProgressBar);
  statusLayout->addWidget(frameProgressBar);
  formLayout->addWidget(frameStatus);

  QFrame* frameCursorInfo = SunkenPanel(form, "frameCursorInfo");
  m_LabelWindowStatus = Label(frameCursorInfo, "labelWindowStatus", "Ln 100  Ch 100");
  BoxLayout(frameCursorInfo, "horizontalLayout_4", 0, 8, 0, 8, 0)->addWidget(m_LabelWindowStatus);
  formLayout->addWidget(frameCursorInfo);

  m_FrameConnectionInfo = SunkenPanel(form, "frameConnectionInfo");
  m_LabelConnectionInfo = Label(m_FrameConnectionInfo, "labelConnectionInfo", "Connected");
  BoxLayout(m_FrameConnectionInfo, "horizontalLayout_3", 0, 8, 0, 8, 0)->addWidget(m_LabelConnectionInfo);
  formLayout->addWidget(m_FrameConnectionInfo);
}

void CStatusBar::ProgressStart(U32 minimum, U32 maximum, const char* text)
{
  CStatusBar* bar = Instance();
  // A null text becomes an empty message, and Refresh then shows the temporary or status text
  // beside the progress bar. StartProgress arms the timer for this field too.
  bar->m_ProgressMessage = QString::fromUtf8(text ? text : "");
  bar->StartProgress(int(minimum), int(maximum));
}

void CStatusBar::ProgressEnd()
{
  Instance()->EndProgress();
}

void CStatusBar::ProgressSetValue(U32 value)
{
  Instance()->SetProgressValue(int(value));
}

void CStatusBar::Arm()
{
  // A running timer is not restarted. Changes at 0, 20 and 40 ms appear together at about 50 ms,
  // and a steady stream of updates cannot put the refresh off.
  if (!m_Timer->isActive())
    m_Timer->start();
}

void CStatusBar::SetProgressValue(int Value)
{
  m_ProgressValue = Value;
  Arm();
}

// Reads the widget, not the stored field, so a value just set is returned only after the next
// refresh.
int CStatusBar::GetProgressValue()
{
  return m_ProgressBar->value();
}

int CStatusBar::GetWindowActionTextWidth()
{
  // The 200 pixels are a fixed allowance: a bar 1000 wide with a connection panel of 90 gives 710.
  // A narrow bar can give a negative result.
  return width() - m_FrameConnectionInfo->width() - 200;
}

void CStatusBar::StartProgress(int Minimum, int Maximum)
{
  m_ProgressMin = Minimum;
  m_ProgressMax = Maximum;
  m_ProgressValue = Minimum;
  m_Canceled = false;
  m_ProgressShown = true;
  // Drops an end still waiting for the timer, so an operation started right after another keeps
  // the progress bar shown without a flicker.
  m_ProgressEndPending = false;
  Arm();
}

// The progress bar is hidden only at the next timeout. The cancel flag is cleared at once, so an
// operation must ask WasCanceled before it calls this.
void CStatusBar::EndProgress()
{
  m_Canceled = false;
  m_ProgressEndPending = true;
  Arm();
}

bool CStatusBar::WasCanceled()
{
  return m_Canceled;
}

void CStatusBar::SetStatusMessage(const QString& Message)
{
  if (Message == m_StatusMessage)
    return;
  m_StatusMessage = Message;
  Arm();
}

void CStatusBar::SetProgressMessage(const QString& Message)
{
  m_ProgressMessage = Message;
  Arm();
}

void CStatusBar::SetConnectionInfo(const QString& Info)
{
  m_ConnectionInfo = Info;
  Arm();
}

void CStatusBar::SetActiveWindowStatus(const QString& Text)
{
  m_WindowStatus = Text;
  Arm();
}

void CStatusBar::SetFont(const QFont& Font)
{
  SetFontRecursive(this, Font);
}

void CStatusBar::OnTempStatusMsgChanged(const QString& Message)
{
  // The toolkit keeps its message (Qt 5 drops a message equal to the one
  // it holds, so a cleared one would never hear the empty tip that ends a
  // hover); the form is a permanent widget and stays shown beside it.
  m_TempMessage = Message;
  Arm();
}

void CStatusBar::OnButtonCancelClicked()
{
  // Only a flag: the running operation has to poll WasCanceled. It stays set until the next
  // StartProgress or EndProgress.
  m_Canceled = true;
}

void CStatusBar::OnTimerTimeout()
{
  if (m_ProgressEndPending) {
    m_ProgressShown = false;
    m_ProgressEndPending = false;
  }
  Refresh();
}

// Equal text is left alone, which saves a repaint and keeps the write count to real changes.
void CStatusBar::WriteLabel(QLabel* label, const QString& text)
{
  if (label->text() == text)
    return;
  label->setText(text);
  ++m_WidgetWrites;
}

void CStatusBar::Refresh()
{
  // isHidden tells the widget's own setting, unlike isVisible, which is also false while the
  // window is not shown. Equal values here mean that the widget and the field disagree.
  if (m_ProgressBar->isHidden() == m_ProgressShown) {
    m_ProgressBar->setVisible(m_ProgressShown);
    ++m_WidgetWrites;
  }
  // A running operation's message comes first, then the toolkit's temporary message, then the
  // status text. An operation without a message leaves the label to the other two.
  if (m_ProgressShown && !m_ProgressMessage.isEmpty())
    WriteLabel(m_LabelStatus, m_ProgressMessage);
  else if (!m_TempMessage.isEmpty())
    WriteLabel(m_LabelStatus, m_TempMessage);
  else
    WriteLabel(m_LabelStatus, m_StatusMessage);
  WriteLabel(m_LabelConnectionInfo, m_ConnectionInfo);
  if (m_LabelWindowStatus->text() != m_WindowStatus) {
    WriteLabel(m_LabelWindowStatus, m_WindowStatus);
    m_LabelWindowStatus->setMinimumWidth(20);
  }
  // The range goes before the value, because QProgressBar ignores a value outside its range: going
  // from 0..10 to 0..500 with value 120, the value would be lost if set first.
  if (m_ProgressBar->minimum() != m_ProgressMin || m_ProgressBar->maximum() != m_ProgressMax) {
    m_ProgressBar->setRange(m_ProgressMin, m_ProgressMax);
    ++m_WidgetWrites;
  }
  if (m_ProgressBar->value() != m_ProgressValue) {
    m_ProgressBar->setValue(m_ProgressValue);
    ++m_WidgetWrites;
  }
}
