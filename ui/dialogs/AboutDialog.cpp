#include "ui/dialogs/AboutDialog.h"

#include "commands/ActionLinking.h"
#include "core/AppInfo.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "symbols/elf/Elf.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const char kCompanyName[] = "Varnell Embedded Systems AG";

// Designed for the dialog font 'MS Shell Dlg 2' at 8.25 pt; Init maps the
// designed sizes and family to the application font and puts the real version
// and build date in place of the two bold placeholders.
const char kInfoHtml[] =
  "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
  "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
  "p, li { white-space: pre-wrap; }\n"
  "</style></head><body style=\" font-family:'MS Shell Dlg 2'; font-size:8.25pt; font-weight:400; "
  "font-style:normal;\">\n"
  "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
  "-qt-block-indent:0; text-indent:0px;\"><span style=\" font-size:11pt;\">Tarsus</span><span style=\" "
  "font-size:9pt;\"> </span></p>\n"
  "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
  "-qt-block-indent:0; text-indent:0px;\"><span style=\" font-size:9pt;\">The Kestrel Debugger</span></p>\n"
  "<p align=\"center\" style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; "
  "margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:9pt;\"><br /></p>\n"
  "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
  "-qt-block-indent:0; text-indent:0px;\"><span style=\" font-size:9pt; font-weight:600;\">V1.0</span></p>\n"
  "<p align=\"center\" style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; "
  "margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:9pt;\"><br /></p>\n"
  "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
  "-qt-block-indent:0; text-indent:0px;\"><span style=\" font-size:9pt;\">Compiled on:</span></p>\n"
  "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
  "-qt-block-indent:0; text-indent:0px;\"><span style=\" font-size:9pt; font-weight:600;\">04/03/12 4:30 "
  "pm</span></p>\n"
  "<p align=\"center\" style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; "
  "margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:9pt;\"><br /></p>\n"
  "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
  "-qt-block-indent:0; text-indent:0px;\"><span style=\" font-size:9pt;\">Software for debugging "
  "</span></p>\n"
  "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
  "-qt-block-indent:0; text-indent:0px;\"><span style=\" font-size:9pt;\">ARM microcontroller programs "
  "</span></p>\n"
  "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
  "-qt-block-indent:0; text-indent:0px;\"><span style=\" font-size:9pt;\">with the Kestrel debug "
  "probe</span></p>\n"
  "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
  "-qt-block-indent:0; text-indent:0px;\"><span style=\" font-size:9pt;\">Libraries: Qt, libdwarf</span></p>\n"
  "<p style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; "
  "margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:9pt;\"><br /></p>\n"
  "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
  "-qt-block-indent:0; text-indent:0px;\"><span style=\" font-size:9pt;\">(C) 2012 - 2026</span></p>\n"
  "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
  "-qt-block-indent:0; text-indent:0px;\"><span style=\" font-size:9pt;\">Varnell Embedded Systems "
  "AG</span></p>\n"
  "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
  "-qt-block-indent:0; text-indent:0px;\"><a href=\"https://www.varnell.example\"><span style=\" "
  "font-size:9pt; text-decoration: underline; color:#0000ff;\">www.varnell.example</span></a></p>\n"
  "<p align=\"center\" style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; "
  "margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:9pt;\"><br /></p>\n"
  "<p align=\"center\" style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; "
  "margin-right:0px; -qt-block-indent:0; text-indent:0px; font-size:9pt;\"><br /></p></body></html>";

QSpacerItem* ExpandingSpacer(int w, int h)
{
  return new QSpacerItem(w, h, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Every designed 9 pt becomes p pt and every 11 pt p + 2 pt, in one pass so
// that no size is mapped twice.
QString MapFontSizes(const QString& html, int p)
{
  static const QRegularExpression size("(?<![0-9.])(9|11)pt");
  QString result;
  int last = 0;
  QRegularExpressionMatchIterator it = size.globalMatch(html);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    result += html.midRef(last, m.capturedStart() - last);
    result += QString::number(m.captured(1) == "9" ? p : p + 2) + "pt";
    last = m.capturedEnd();
  }
  result += html.midRef(last);
  return result;
}

// The text of a bold placeholder: past "weight:600", ";", a quote and ">",
// up to the next "<". Searches from *from and moves it past the placeholder.
QString TakeBoldPlaceholder(const QString& html, int* from)
{
  const int at = html.indexOf("weight:600", *from);
  if (at < 0)
    return QString();
  const int start = at + 13;
  const int end = html.indexOf('<', start);
  if (end < 0)
    return QString();
  *from = end;
  return html.mid(start, end - start);
}

}  // namespace

CAboutDialog::CAboutDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

void CAboutDialog::BuildForm()
{
  setObjectName("AboutDialog");
  resize(329, 497);
  setModal(true);
  setWindowIcon(GetIcon(QStringLiteral("magnifier-medium-left.png")));
  setWindowTitle("About Tarsus");

  auto* verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName("verticalLayout");
  verticalLayout->setSpacing(7);
  verticalLayout->setContentsMargins(6, 6, 6, 7);

  auto* frame = new QFrame(this);
  frame->setObjectName("frame");
  frame->setFrameShape(QFrame::Box);
  frame->setFrameShadow(QFrame::Sunken);
  frame->setLineWidth(1);
  frame->setMidLineWidth(0);
  frame->setAutoFillBackground(true);
  auto* verticalLayout2 = new QVBoxLayout(frame);
  verticalLayout2->setObjectName("verticalLayout_2");
  verticalLayout2->setSpacing(9);
  verticalLayout2->setContentsMargins(1, 1, 1, 1);

  auto* frame2 = new QFrame(frame);
  frame2->setObjectName("frame_2");
  frame2->setFrameShape(QFrame::NoFrame);
  frame2->setFrameShadow(QFrame::Raised);
  auto* horizontalLayout = new QHBoxLayout(frame2);
  horizontalLayout->setObjectName("horizontalLayout");
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(0, 4, 0, 0);
  m_LogoLabel = new QLabel(frame2);
  m_LogoLabel->setObjectName("labelLogo");
  m_LogoLabel->setMaximumSize(300, 150);
  m_LogoLabel->setPixmap(GetPixmap("varnell-logo.png", true));
  m_LogoLabel->setScaledContents(true);
  m_LogoLabel->setAlignment(Qt::AlignCenter);
  m_LogoLabel->setMargin(10);
  horizontalLayout->addItem(ExpandingSpacer(14, 20));
  horizontalLayout->addWidget(m_LogoLabel);
  horizontalLayout->addItem(ExpandingSpacer(15, 20));
  verticalLayout2->addWidget(frame2);

  m_TextBrowserInfo = new QTextBrowser(frame);
  m_TextBrowserInfo->setObjectName("textBrowserInfo");
  m_TextBrowserInfo->setMinimumHeight(280);
  m_TextBrowserInfo->setFocusPolicy(Qt::NoFocus);
  m_TextBrowserInfo->setFrameShape(QFrame::NoFrame);
  m_TextBrowserInfo->setLineWidth(0);
  m_TextBrowserInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_TextBrowserInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_TextBrowserInfo->setReadOnly(true);
  m_TextBrowserInfo->setTextInteractionFlags(Qt::NoTextInteraction);
  m_TextBrowserInfo->setOpenExternalLinks(true);
  m_TextBrowserInfo->setOpenLinks(false);
  m_TextBrowserInfo->setHtml(kInfoHtml);
  verticalLayout2->addWidget(m_TextBrowserInfo, 0, Qt::AlignVCenter);
  verticalLayout->addWidget(frame);

  auto* widget = new QWidget(this);
  widget->setObjectName("widget");
  auto* horizontalLayout2 = new QHBoxLayout(widget);
  horizontalLayout2->setObjectName("horizontalLayout_2");
  horizontalLayout2->setSpacing(0);
  horizontalLayout2->setContentsMargins(0, 0, 0, 0);
  horizontalLayout2->addItem(ExpandingSpacer(40, 20));
  m_ButtonClose = new QPushButton("  OK  ", widget);
  m_ButtonClose->setObjectName("buttonClose");
  connect(m_ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
  horizontalLayout2->addWidget(m_ButtonClose);
  verticalLayout->addWidget(widget);
}

void CAboutDialog::Init()
{
  BuildForm();
  LinkWindowActions(this);
  ApplyDialogStyle(this);

  const QFontMetrics metrics(m_TextBrowserInfo->font());
  const int w = metrics.horizontalAdvance(QString(".X ") + kCompanyName + QString(10, ' ') + "X.");
  m_LogoLabel->setFixedSize(w, w / 2);
  m_TextBrowserInfo->setFixedHeight(17 * metrics.height());

  const QFont appFont = QApplication::font();
  QString html = MapFontSizes(m_TextBrowserInfo->toHtml(), appFont.pointSize());
  html.replace("MS Shell Dlg 2", appFont.family());
  int from = 0;
  const QString version = TakeBoldPlaceholder(html, &from);
  const QString date = TakeBoldPlaceholder(html, &from);
  if (!version.isEmpty())
    html.replace(version, GetVersionText());
  if (!date.isEmpty())
    html.replace(date, GetBuildDate());
  html.replace("Tarsus", "Tarsus (x64) ");
  html.replace("Libraries: Qt, libdwarf",
               QString("Libraries: Qt %1, libdwarf %2").arg(qVersion(), ELF_GetDwarfLibVersion()));
  m_TextBrowserInfo->setHtml(html);

  SetBackgroundColor(m_TextBrowserInfo, QPalette::Window);
  adjustSize();
  resize(sizeHint().width(), height());
}
