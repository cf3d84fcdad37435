/*
 * Builds the start dialog and records one choice. The constructor creates the widgets, but the
 * buttons do nothing until InitConnections is called, and SetRecentProjects fills the menu behind
 * the drop-down button. Each click ends in Choose, which stores the result and closes; for a
 * recent project the path is stored before that. The recent menu is the only store of the paths,
 * so the Open Recent button takes its first entry from there.
 */
#include "ui/dialogs/WelcomeDialog.h"

#include "commands/ActionLinking.h"
#include "core/ui/Colors.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"

#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QFrame* MakeLine(QWidget* parent, const char* name)
{
  auto* line = new QFrame(parent);
  line->setObjectName(name);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// The icon as a 16-pixel image with 10 transparent pixels on its left, which
// indents the buttons' icons; a missing image leaves the button without.
void SetIndentedIcon(QPushButton* button, const char* iconFile)
{
  const QPixmap& source = GetPixmap(iconFile, false);
  if (source.isNull())
    return;
  // 26 is the 10 pixels of indent plus the 16 of the icon.
  QPixmap padded(26, 16);
  padded.fill(Qt::transparent);
  QPainter painter(&padded);
  // The aspect ratio is kept, so a 32 by 24 image becomes 16 by 12 and sits at the top, with 4
  // transparent rows below.
  painter.drawPixmap(10, 0, source.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  painter.end();
  button->setIcon(QIcon(padded));
  // Without the matching icon size the button would fit the 26-pixel image into its default size
  // and shrink it.
  button->setIconSize(padded.size());
}

}  // namespace

CWelcomeScreen::CWelcomeScreen(QWidget* parent) : QDialog(parent)
{
  // Comes first: the rest of the constructor works on the buttons and the title label made here.
  BuildForm();
  LinkWindowActions(this);
  setObjectName("WelcomeScreen");
  ApplyDialogStyle(this);
  // The dialog style gave every child the application font: the title is bold again.
  auto* title = findChild<QLabel*>("labelTitle");
  QFont bold = title->font();
  bold.setWeight(QFont::Bold);
  title->setFont(bold);
  // Three text lines high, measured after the style has set the font: a font height of 16 gives 48
  // pixels.
  const int buttonHeight = 3 * m_buttonCreateNew->fontMetrics().height();
  for (QPushButton* button : {m_buttonStartEmpty, m_buttonCreateNew, m_buttonLoadExisting, m_buttonLoadRecent})
    button->setMinimumHeight(buttonHeight);
  m_buttonDropDown->setPalette(m_buttonLoadRecent->palette());
  m_menuRecent = new QMenu(this);
  m_menuRecent->setObjectName("menuRecentProjects");
  adjustSize();
  // Adds a tenth to the width that adjustSize found, so 300 becomes 330, while the height stays.
  resize(int(width() * 1.1), height());
  // There is no recent project yet; SetRecentProjects enables the button once it gets a path.
  m_buttonDropDown->setEnabled(false);
  SetBackgroundColor(m_buttonDropDown, QPalette::Button);
  // Focus given to the dialog lands on the Open Recent button, so Return right after opening
  // clicks that one.
  setFocusProxy(m_buttonLoadRecent);
}

// Creates the title area and one framed row per choice, and sets the five button members. The
// recent menu is not made here but in the constructor.
void CWelcomeScreen::BuildForm()
{
  setWindowTitle("Tarsus - The Kestrel Debugger");
  resize(277, 272);
  setAutoFillBackground(true);
  auto* dialogLayout = new QVBoxLayout(this);
  dialogLayout->setObjectName("DialogLayout");
  dialogLayout->setContentsMargins(0, 0, 0, 0);
  dialogLayout->setSpacing(0);
  auto* frameOuter = new QFrame(this);
  frameOuter->setObjectName("frameOuter");
  auto* outerLayout = new QVBoxLayout(frameOuter);
  outerLayout->setContentsMargins(0, 0, 0, 0);
  outerLayout->setSpacing(0);
  dialogLayout->addWidget(frameOuter);

  outerLayout->addWidget(MakeLine(frameOuter, "line"));
  auto* frameTitle = new QFrame(frameOuter);
  frameTitle->setObjectName("frameTitle");
  auto* titleLayout = new QGridLayout(frameTitle);
  titleLayout->setObjectName("frameTitleLayout");
  titleLayout->setHorizontalSpacing(9);
  titleLayout->setVerticalSpacing(0);
  titleLayout->setContentsMargins(6, 12, 6, 14);
  auto* labelTitle = new QLabel("Welcome to Tarsus - The Kestrel Debugger", frameTitle);
  labelTitle->setObjectName("labelTitle");
  auto* labelSubTitle = new QLabel("What do you want to do?", frameTitle);
  labelSubTitle->setObjectName("labelSubTitle");
  titleLayout->addWidget(labelTitle, 1, 0);
  titleLayout->addWidget(labelSubTitle, 2, 0);
  outerLayout->addWidget(frameTitle);
  outerLayout->addWidget(MakeLine(frameOuter, "line_2"));

  auto* frameButtons = new QFrame(frameOuter);
  frameButtons->setObjectName("frameButtons");
  auto* buttonsLayout = new QVBoxLayout(frameButtons);
  buttonsLayout->setObjectName("frameButtonsLayout");
  buttonsLayout->setSpacing(7);
  buttonsLayout->setContentsMargins(7, 7, 7, 7);
  QPalette palette = frameButtons->palette();
  palette.setColor(QPalette::Window, GetWindowColor());
  frameButtons->setPalette(palette);
  // A plain frame does not paint its background by itself, so the palette colour set above needs
  // this to show.
  frameButtons->setAutoFillBackground(true);
  outerLayout->addWidget(frameButtons);

  struct ButtonForm {
    // The address of the member that receives the new button, so that one loop can fill all four.
    QPushButton** button;
    const char* frameName;
    const char* name;
    const char* text;
    const char* icon;
  };
  const ButtonForm forms[] = {
    {&m_buttonStartEmpty, "frameStartEmpty", "buttonStartEmpty", "  Start with &Empty Project ", "document.png"},
    {&m_buttonCreateNew, "frameCreateNew", "buttonCreateNew", "  Create &New Project ", "wand.png"},
    {&m_buttonLoadExisting, "frameOpenExisting", "buttonLoadExisting", "  &Open Existing Project ",
     "folder-open-document-text.png"},
    {&m_buttonLoadRecent, "frameOpenRecent", "buttonLoadRecent", "  Open &Recent Project ", "clock-select.png"},
  };
  for (const ButtonForm& form : forms) {
    auto* frame = new QFrame(frameButtons);
    frame->setObjectName(form.frameName);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* button = new QPushButton(form.text, frame);
    button->setObjectName(form.name);
    button->setFlat(true);
    // Keeps QDialog from treating the button as a default for Return; keyPressEvent clicks the
    // focused button instead.
    button->setAutoDefault(false);
    button->setStyleSheet("text-align:left;");
    SetIndentedIcon(button, form.icon);
    layout->addWidget(button);
    *form.button = button;
    // The member's address identifies the row, and only the recent-project row gets the second
    // button that opens the menu.
    if (form.button == &m_buttonLoadRecent) {
      m_buttonDropDown = new QPushButton(frame);
      m_buttonDropDown->setObjectName("buttonDropDown");
      m_buttonDropDown->setFlat(true);
      m_buttonDropDown->setAutoDefault(false);
      m_buttonDropDown->setIcon(GetIcon("menu-indicator-small.png"));
      m_buttonDropDown->setIconSize(QSize(12, 24));
      layout->addWidget(m_buttonDropDown);
    }
    buttonsLayout->addWidget(frame);
  }
}

// Call this once: these connections are not unique, so a second call would run each slot twice per
// click.
void CWelcomeScreen::InitConnections()
{
  connect(m_buttonStartEmpty, &QPushButton::clicked, this, &CWelcomeScreen::OnButtonStartEmptyClicked);
  connect(m_buttonCreateNew, &QPushButton::clicked, this, &CWelcomeScreen::OnButtonCreateNewClicked);
  connect(m_buttonLoadExisting, &QPushButton::clicked, this, &CWelcomeScreen::OnButtonLoadExistingClicked);
  connect(m_buttonLoadRecent, &QPushButton::clicked, this, &CWelcomeScreen::OnButtonLoadRecentClicked);
  connect(m_buttonDropDown, &QPushButton::clicked, this,
          &CWelcomeScreen::OnButtonLoadRecentDropDownIndicatorClicked);
}

// Appends to the menu, so a second call adds its paths after the earlier ones. An empty list
// leaves the drop-down button as it was.
void CWelcomeScreen::SetRecentProjects(const QStringList& paths)
{
  for (const QString& path : paths)
    m_menuRecent->addAction(path);
  // The unique connection keeps repeated calls from handling one menu click several times.
  connect(m_menuRecent, &QMenu::triggered, this, &CWelcomeScreen::OnMenuItemRecentProjectClicked,
          Qt::UniqueConnection);
  if (!paths.isEmpty())
    m_buttonDropDown->setEnabled(true);
}

void CWelcomeScreen::SetFonts(const QFont& font)
{
  for (QWidget* child : findChildren<QWidget*>()) {
    QFont f = font;
    // The old weight is read before setFont replaces it. Anything above Normal counts, so a
    // DemiBold child becomes Bold.
    if (child->font().weight() > QFont::Normal)
      f.setWeight(QFont::Bold);
    child->setFont(f);
  }
}

// Gives nullptr for kNone, which has no button.
QPushButton* CWelcomeScreen::GetButton(Result choice) const
{
  switch (choice) {
  case kStartEmpty: return m_buttonStartEmpty;
  case kCreateNew: return m_buttonCreateNew;
  case kLoadExisting: return m_buttonLoadExisting;
  case kLoadRecent: return m_buttonLoadRecent;
  default: return nullptr;
  }
}

void CWelcomeScreen::Choose(int result)
{
  // Stored before close(), which ends exec(). Closing a QDialog this way rejects it, so the return
  // value of exec() is the same for every choice and only GetResult tells them apart.
  m_result = result;
  close();
}

void CWelcomeScreen::OnButtonLoadRecentDropDownIndicatorClicked()
{
  const int h = m_buttonLoadRecent->height();
  // Opens 50 pixels in and three quarters down the button: a height of 48 gives 48 - 12 = 36, so
  // the menu overlaps the lower edge. popup() returns at once and the pick arrives through the
  // triggered signal.
  m_menuRecent->popup(m_buttonLoadRecent->mapToGlobal(QPoint(50, h - h / 4)));
}

void CWelcomeScreen::OnMenuItemRecentProjectClicked(QAction* action)
{
  if (!action)
    return;
  // The entry's text is the path itself, as SetRecentProjects added it.
  m_selectedProject = action->text();
  Choose(kLoadRecent);
}

void CWelcomeScreen::OnButtonStartEmptyClicked()
{
  Choose(kStartEmpty);
}

void CWelcomeScreen::OnButtonCreateNewClicked()
{
  Choose(kCreateNew);
}

void CWelcomeScreen::OnButtonLoadExistingClicked()
{
  Choose(kLoadExisting);
}

// Takes the first menu entry, which is the first path handed to SetRecentProjects. With no entries
// it falls back to the empty project, and the selected path stays empty.
void CWelcomeScreen::OnButtonLoadRecentClicked()
{
  const QList<QAction*> entries = m_menuRecent->actions();
  if (entries.isEmpty()) {
    Choose(kStartEmpty);
    return;
  }
  m_selectedProject = entries.first()->text();
  Choose(kLoadRecent);
}

void CWelcomeScreen::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  // Runs on every show, once the base class has handled the event.
  CenterOnParent(this);
  setFocus();
}

void CWelcomeScreen::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // With the focus on anything but a push button the key has no effect.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
      button->animateClick(100);
  }
  event->accept();
}
