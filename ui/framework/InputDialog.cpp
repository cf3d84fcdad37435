/*
 * Builds a modal dialog in code and runs it with either a line edit or a combo box as its input.
 * The constructor creates both inputs and hides the optional parts, and the setters fill these in
 * and reveal them. GetText and GetItem both go through RunWith, which picks the input, lays out
 * and places the dialog and blocks until it closes. The button slots leave their verdict in
 * m_Result, and the input's content is returned only for 1.
 */
#include "ui/framework/InputDialog.h"

#include "core/ui/Fonts.h"
#include "core/ui/WidgetUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Room around the help text beside its own extent.
const int kHelpExtraWidth = 55;
const int kHelpExtraLines = 9;
const int kHelpLayoutArea = 999;

}  // namespace

CInputDialog::CInputDialog(QWidget* parent, Qt::WindowFlags flags) : CDialog(parent, flags)
{
  // Must come first: the connections below use the widgets it creates.
  InitUi();
  // Slots run in connection order, so Ok is enabled before TextValueChanged goes out and a
  // receiver can still disable it for a text it rejects.
  connect(m_LineEdit, &QLineEdit::textChanged, this, &CInputDialog::OnTextValueChanged);
  connect(m_LineEdit, &QLineEdit::textChanged, this, &CInputDialog::TextValueChanged);
  connect(m_ButtonBox, &QDialogButtonBox::accepted, this, &CInputDialog::OnAcceptButtonClicked);
  connect(m_ButtonBox, &QDialogButtonBox::rejected, this, &CInputDialog::OnRejectButtonClicked);

  m_FrameHelp->hide();
  m_CheckBox->hide();
  m_EditHelp->clear();
  m_EditHelp->setTabStopDistance(2 * GetTextWidth(FONT_APP, "0"));
  QPalette palette = m_EditHelp->palette();
  // The read-only help takes the window's background, so it looks like a label and not like an
  // input field.
  palette.setBrush(QPalette::Base, palette.color(QPalette::Window));
  m_EditHelp->setPalette(palette);
  ApplyDialogStyle(this);
  m_ComboBox->hide();
  m_LineEdit->show();
  UpdateLayout();
  move(GetShowPos());
}

void CInputDialog::InitUi()
{
  setObjectName("InputDialog");
  setWindowTitle("Input");
  resize(267, 196);
  auto* layout = new QVBoxLayout(this);
  layout->setObjectName("vboxLayout");
  layout->setSpacing(4);
  layout->setContentsMargins(0, 0, 0, 0);

  QFrame* frameOuter = CreateFrame("frameOuter", this);
  auto* outerLayout = new QVBoxLayout(frameOuter);
  outerLayout->setSpacing(5);
  outerLayout->setContentsMargins(7, 7, 7, 7);
  m_GroupBox = new QGroupBox("GroupBox", frameOuter);
  m_GroupBox->setObjectName("groupBox");
  auto* groupLayout = new QVBoxLayout(m_GroupBox);
  groupLayout->setObjectName("verticalLayout");
  groupLayout->setSpacing(2);
  // Only the side margins are replaced; top and bottom keep the values the style gave them.
  const QMargins margins = groupLayout->contentsMargins();
  groupLayout->setContentsMargins(6, margins.top(), 6, margins.bottom());

  QFrame* frame = CreateFrame("frame", m_GroupBox);
  auto* inputLayout = new QHBoxLayout(frame);
  inputLayout->setObjectName("horizontalLayout_2");
  inputLayout->setSpacing(0);
  inputLayout->setContentsMargins(0, 0, 0, 0);
  m_LineEdit = new QLineEdit(frame);
  m_LineEdit->setObjectName("lineEdit");
  m_ComboBox = new QComboBox(frame);
  m_ComboBox->setObjectName("comboBox");
  inputLayout->addWidget(m_LineEdit);
  inputLayout->addWidget(m_ComboBox);
  groupLayout->addWidget(frame);

  m_FrameHelp = CreateFrame("frameHelp", m_GroupBox);
  auto* helpLayout = new QVBoxLayout(m_FrameHelp);
  helpLayout->setObjectName("verticalLayout_3");
  helpLayout->setContentsMargins(0, 0, 0, 0);
  QFrame* frame2 = CreateFrame("frame_2", m_FrameHelp);
  auto* helpInner = new QHBoxLayout(frame2);
  helpInner->setObjectName("horizontalLayout_3");
  helpInner->setContentsMargins(0, 0, 0, 0);
  m_EditHelp = new QTextEdit(frame2);
  m_EditHelp->setObjectName("editHelp");
  m_EditHelp->setReadOnly(true);
  m_EditHelp->setFrameShape(QFrame::NoFrame);
  // Without scroll bars and wrapping, text beyond the widget's edge is cut off, so sizeHint() has
  // to make room for all of the help.
  m_EditHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_EditHelp->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_EditHelp->setLineWrapMode(QTextEdit::NoWrap);
  helpInner->addWidget(m_EditHelp);
  helpLayout->addWidget(frame2);
  groupLayout->addWidget(m_FrameHelp);
  outerLayout->addWidget(m_GroupBox);

  m_CheckBox = new QCheckBox("CheckBox", frameOuter);
  m_CheckBox->setObjectName("checkBox");
  outerLayout->addWidget(m_CheckBox);
  layout->addWidget(frameOuter);
  // Takes up spare height, which keeps the buttons at the bottom.
  layout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

  QFrame* frameButtons = CreateFrame("frameButtons", this);
  auto* buttonsLayout = new QHBoxLayout(frameButtons);
  buttonsLayout->setObjectName("horizontalLayout");
  const QMargins buttonMargins = buttonsLayout->contentsMargins();
  buttonsLayout->setContentsMargins(buttonMargins.left(), 0, buttonMargins.right(), 9);
  m_ButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, frameButtons);
  m_ButtonBox->setObjectName("buttonBox");
  buttonsLayout->addWidget(m_ButtonBox);
  layout->addWidget(frameButtons);
}

void CInputDialog::SetTitle(const QString& text)
{
  QString title = text;
  title.remove('&');
  title.remove("...");
  setWindowTitle(title);
}

void CInputDialog::SetLabel(const QString& title)
{
  m_GroupBox->setTitle(title);
  m_GroupBox->setVisible(!title.isEmpty());
}

void CInputDialog::SetHelpText(const QString& text)
{
  m_EditHelp->setPlainText(text);
  m_FrameHelp->setVisible(!text.isEmpty());
}

void CInputDialog::SetButtons(QDialogButtonBox::StandardButtons buttons)
{
  m_ButtonBox->setStandardButtons(buttons);
  // setStandardButtons() replaces the button objects, so widths set earlier are lost.
  EqualizeButtonWidths();
}

void CInputDialog::SetTextValue(const QString& text)
{
  m_LineEdit->setText(text);
}

void CInputDialog::SetItems(const QStringList& items, int current)
{
  m_ComboBox->clear();
  m_ComboBox->addItems(items);
  // With -1 nothing is chosen, and GetItem() then returns an empty string even when the dialog is
  // accepted.
  m_ComboBox->setCurrentIndex(current);
}

QString CInputDialog::GetText()
{
  if (RunWith(m_LineEdit) != 1)
    return QString();
  return m_LineEdit->text();
}

QString CInputDialog::GetItem()
{
  if (RunWith(m_ComboBox) != 1)
    return QString();
  return m_ComboBox->currentText();
}

int CInputDialog::RunWith(QWidget* input)
{
  // Done before the layout update, because hidden widgets do not count in a layout's size.
  m_LineEdit->setVisible(input == m_LineEdit);
  m_ComboBox->setVisible(input == m_ComboBox);
  UpdateLayout();
  move(GetShowPos());
  // A preset text is selected so that typing replaces it.
  if (input == m_LineEdit && !m_LineEdit->text().isEmpty())
    m_LineEdit->selectAll();
  exec();
  return GetResult();
}

void CInputDialog::EqualizeButtonWidths()
{
  ::EqualizeButtonWidths(m_ButtonBox, 0);
}

void CInputDialog::UpdateLayout()
{
  m_LineEdit->setMinimumHeight(GetLineHeight(FONT_APP) + 8);
  m_ComboBox->setMinimumHeight(GetLineHeight(FONT_APP) + 12);
  EqualizeButtonWidths();
  // Drops the cached sizes first, so that sizeHint() sees texts and visibility changed since the
  // last layout.
  layout()->invalidate();
  resize(sizeHint());
}

QPoint CInputDialog::GetShowPos() const
{
  return GetDialogShowPos(this);
}

QSize CInputDialog::sizeHint() const
{
  // Without help the base class's hint is enough. With help the size comes from the text itself:
  // at a line height of 16, a help text 300 wide and 48 high gives 300 + 55 = 355 by 48 + 9 * 16 =
  // 192.
  const QString help = m_EditHelp->toPlainText();
  if (help.isEmpty())
    return CDialog::sizeHint();
  // No word-wrap flag is passed, so only the text's own line breaks split it, as in the unwrapped
  // editor.
  const QRect bounds = QFontMetrics(m_EditHelp->font())
                           .boundingRect(QRect(0, 0, kHelpLayoutArea, kHelpLayoutArea),
                                         Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, help);
  return QSize(bounds.width() + kHelpExtraWidth, bounds.height() + kHelpExtraLines * GetLineHeight(FONT_APP));
}

void CInputDialog::showEvent(QShowEvent* event)
{
  // Repeated here because setters may have changed the contents since the last layout.
  UpdateLayout();
  move(GetShowPos());
  // isVisibleTo() asks whether the combo box shows within the dialog, whatever the state of the
  // dialog itself.
  if (m_ComboBox->isVisibleTo(this))
    m_ComboBox->setFocus();
  CDialog::showEvent(event);
}

void CInputDialog::OnTextValueChanged(const QString&)
{
  // button() gives null when SetButtons() was called without Ok.
  if (QPushButton* ok = m_ButtonBox->button(QDialogButtonBox::Ok))
    ok->setEnabled(true);
}

void CInputDialog::OnAcceptButtonClicked()
{
  // Set before closing, so that it is in place when exec() returns to RunWith().
  m_Result = 1;
  close();
}

void CInputDialog::OnRejectButtonClicked()
{
  m_Result = 0;
  close();
}
