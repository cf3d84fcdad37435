/*
 * Lays out the same row of widgets for both boxes and ties it to the colour and font preferences.
 * UpdateItems fills the list with its signals blocked and stores the id in the item; the handlers
 * later read that id back from the current item. UpdateView redraws the row from the preference
 * store, since the boxes hold no value of their own. A pick in a dialog or a reset ends in
 * SetColor or SetFont, which refresh the view after the value is stored and then run the command.
 */
#include "ui/framework/ValueBoxes.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/TextUtils.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

const int kItemIdRole = Qt::UserRole;
// On the 0 to 99 scale that setWeight(int) takes, 50 is normal and 75 is bold, so a modified font
// slot shows slightly heavier than bold.
const int kModifiedFontWeight = 80;
const int kDefaultFontWeight = 50;

// kind: "Color" or "Font", the middle of every widget's name.
ValueBoxForm BuildForm(QGroupBox* box, const QString& kind, const QString& selectIcon, const QString& resetText)
{
  box->setObjectName(kind + "Box");
  box->setWindowTitle(kind + " Box");
  box->setTitle(kind + "s");
  box->setFlat(true);
  auto* layout = new QVBoxLayout(box);
  layout->setObjectName("verticalLayout");
  layout->setSpacing(7);
  layout->setContentsMargins(11, 11, 11, 11);

  // The widgets belong to their Qt parents below the box; the form carries plain pointers and
  // deletes nothing.
  ValueBoxForm form;
  form.frameOuter = CreateFrame("frameOuter", box);
  auto* outerLayout = new QHBoxLayout(form.frameOuter);
  outerLayout->setObjectName("horizontalLayout");
  outerLayout->setSpacing(7);
  outerLayout->setContentsMargins(0, 0, 0, 0);
  form.comboBox = new QComboBox(form.frameOuter);
  form.comboBox->setObjectName("comboBox" + kind);
  outerLayout->addWidget(form.comboBox);

  form.frameChooser = CreateFrame("frame" + kind + "Chooser", form.frameOuter, QFrame::StyledPanel, QFrame::Sunken);
  auto* chooserLayout = new QHBoxLayout(form.frameChooser);
  chooserLayout->setObjectName("horizontalLayout_4");
  chooserLayout->setSpacing(0);
  chooserLayout->setContentsMargins(0, 0, 0, 0);
  form.editBox = new QLineEdit(form.frameChooser);
  form.editBox->setObjectName("editBox" + kind);
  form.editBox->setReadOnly(true);
  form.editBox->setFrame(false);
  form.buttonSelect = new QToolButton(form.frameChooser);
  form.buttonSelect->setObjectName("buttonSelect" + kind);
  form.buttonSelect->setText("...");
  form.buttonSelect->setIcon(GetIcon(selectIcon));
  form.buttonSelect->setToolButtonStyle(Qt::ToolButtonTextOnly);
  form.buttonSelect->setToolTip("Choose via Dialog");
  form.buttonReset = new QToolButton(form.frameChooser);
  form.buttonReset->setObjectName("buttonReset" + kind);
  form.buttonReset->setText(resetText);
  form.buttonReset->setIcon(GetIcon("reset-11.png"));
  chooserLayout->addWidget(form.editBox);
  chooserLayout->addWidget(form.buttonSelect);
  chooserLayout->addWidget(form.buttonReset);
  outerLayout->addWidget(form.frameChooser);
  layout->addWidget(form.frameOuter);
  return form;
}

void FixOuterHeight(const ValueBoxForm& form)
{
  // The larger height wins, so neither the text nor the list is cut off: a line height of 16 and a
  // combo hint of 22 give max(26, 24), a fixed height of 26.
  form.frameOuter->setFixedHeight(qMax(GetLineHeight(FONT_APP) + 10, form.comboBox->sizeHint().height() + 2));
}

int CurrentId(const ValueBoxForm& form)
{
  // Without this test an empty list would yield 0, because toInt() of an invalid QVariant is 0,
  // and 0 passes the range checks below.
  if (form.comboBox->currentIndex() < 0)
    return -1;
  return form.comboBox->currentData(kItemIdRole).toInt();
}

// The list and the chooser are usable only with items.
void EnableForItems(const ValueBoxForm& form)
{
  const bool any = form.comboBox->count() > 0;
  form.comboBox->setEnabled(any);
  form.frameChooser->setEnabled(any);
}

template <class SetItemFont>
void SetItemFonts(const ValueBoxForm& form, SetItemFont setItemFont)
{
  for (int i = 0; i < form.comboBox->count(); ++i) {
    // Starts again from the list's own font, so a mark from an earlier pass does not linger once
    // the value is back at its default.
    QFont font = form.comboBox->font();
    setItemFont(form.comboBox->itemData(i, kItemIdRole).toInt(), &font);
    form.comboBox->setItemData(i, font, Qt::FontRole);
  }
}

// Null for an id outside 0 to COLOR_PREF_COUNT - 1, including the -1 of a list without a current
// item; callers then use empty texts.
const ColorPrefRecord* ColorEntry(int id)
{
  return id >= 0 && id < COLOR_PREF_COUNT ? &GetDefaultColorPrefs()[id] : nullptr;
}

const FontPrefRecord* FontSlot(int id)
{
  return id >= 0 && id < FONT_SLOT_COUNT ? &GetFontPrefs()[id] : nullptr;
}

}  // namespace

CColorBox::CColorBox(QWidget* parent) : QGroupBox(parent)
{
  m_Form = BuildForm(this, "Color", "paint-tube-13.png", "...");
  resize(391, 68);
  LinkWindowActions(this);
  FixOuterHeight(m_Form);
  connect(m_Form.buttonSelect, &QToolButton::clicked, this, &CColorBox::OnButtonSelectColorClicked);
  connect(m_Form.buttonReset, &QToolButton::clicked, this, &CColorBox::OnButtonResetColorClicked);
  connect(m_Form.comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &CColorBox::OnCurrentColorChanged);
}

void CColorBox::UpdateItems(const QList<int>& colorIds)
{
  QList<int> sorted = colorIds;
  const auto label = [](int id) {
    const ColorPrefRecord* entry = ColorEntry(id);
    return QString(entry ? entry->label : "");
  };
  // Stable, so ids with equal labels keep the order they came in. The comparison goes by character
  // code, which puts "Zoom" before "apple", and ids without a record have an empty label and come
  // first.
  std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) { return label(a) < label(b); });
  // Clearing and adding move the current index, and each move would run UpdateView on a
  // half-filled list. The first item added becomes current, so the one call at the end shows it.
  const QSignalBlocker block(m_Form.comboBox);
  m_Form.comboBox->clear();
  for (int id : sorted)
    m_Form.comboBox->addItem(label(id), id);
  UpdateView();
}

int CColorBox::GetCurrentColorId() const
{
  return CurrentId(m_Form);
}

void CColorBox::UpdateView()
{
  EnableForItems(m_Form);
  // An empty list has no colour to show, so the field takes the window background instead of
  // keeping the last colour.
  if (m_Form.comboBox->count() == 0)
    SetBackgroundColor(m_Form.editBox, QPalette::Window);
  UpdateItemFonts();
  const int id = GetCurrentColorId();
  if (id < 0)
    return;
  const ColorPrefRecord* entry = ColorEntry(id);
  m_Form.buttonReset->setEnabled(IsColorPrefModified(id));
  m_Form.comboBox->setToolTip(entry ? entry->description : "");
  SetBackgroundColor(m_Form.editBox, GetPrefColor(id));
}

void CColorBox::UpdateItemFonts()
{
  SetItemFonts(m_Form, [](int id, QFont* font) { font->setBold(IsColorPrefModified(id)); });
}

void CColorBox::SetColor(int id, const QColor& colour)
{
  const ColorPrefRecord* entry = ColorEntry(id);
  // An entry that already shows the colour keeps its value, so a default
  // that stands for a palette colour goes on following the palette.
  const QRgb rgb = colour.rgb();
  // One mismatch between the new colour and the two stored values is enough to write. If both
  // already show it, nothing is stored, yet the view and the command still follow.
  if (entry && (GetSystemColor(int(GetColorPrefValue(id))) != rgb ||
                GetSystemColor(int(GetUserColorPrefValue(id))) != rgb))
    SetColorPref(id, rgb, true);
  UpdateView();
  // colour.name() passes the value as #rrggbb, so pure red goes out as #ff0000.
  PerformCommand(kEditColor, QString(entry ? entry->name : ""), colour.name());
}

void CColorBox::OnButtonSelectColorClicked()
{
  const int id = GetCurrentColorId();
  if (id < 0)
    return;
  // The id was read before the dialog opened, so the result goes to that entry even if the current
  // item changes meanwhile. Deleting the dialog on return also detaches it from its parent, so it
  // is not deleted twice.
  auto dialog = std::make_unique<QColorDialog>(GetPrefColor(id), this);
  dialog->setWindowIcon(GetIcon("paint-can-medium.png"));
  if (dialog->exec() == QDialog::Accepted)
    SetColor(id, dialog->selectedColor());
}

void CColorBox::OnButtonResetColorClicked()
{
  const int id = GetCurrentColorId();
  if (id < 0)
    return;
  // The reset comes first, so the colour read next is the one left after it. If both stored values
  // then show that colour, SetColor writes nothing and the reset is not overwritten by a user
  // value.
  ResetColorPref(id);
  SetColor(id, GetPrefColor(id));
}

void CColorBox::OnCurrentColorChanged()
{
  UpdateView();
}

CFontBox::CFontBox(QWidget* parent) : QGroupBox(parent)
{
  m_Form = BuildForm(this, "Font", "pencil.png", "Reset");
  resize(496, 68);
  LinkWindowActions(this);
  // This field shows text and not a colour, so its background is set once here and UpdateView
  // leaves it alone.
  SetBackgroundColor(m_Form.editBox, QPalette::Window);
  connect(m_Form.buttonSelect, &QToolButton::clicked, this, &CFontBox::OnButtonSelectFontClicked);
  connect(m_Form.buttonReset, &QToolButton::clicked, this, &CFontBox::OnButtonResetFontClicked);
  connect(m_Form.comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &CFontBox::OnCurrentFontChanged);
}

void CFontBox::UpdateItems(const QList<int>& fontIds)
{
  const QSignalBlocker block(m_Form.comboBox);
  m_Form.comboBox->clear();
  for (int id : fontIds) {
    const FontPrefRecord* slot = FontSlot(id);
    m_Form.comboBox->addItem(" " + QString(slot ? slot->label : ""), id);
  }
  // Fitted on each fill and not in the constructor, so the height follows the application font and
  // the list's size hint at that time.
  FixOuterHeight(m_Form);
  UpdateView();
}

int CFontBox::GetCurrentFontId() const
{
  return CurrentId(m_Form);
}

void CFontBox::UpdateView()
{
  EnableForItems(m_Form);
  UpdateItemFonts();
  const int id = GetCurrentFontId();
  if (id < 0)
    return;
  const FontPrefRecord* slot = FontSlot(id);
  m_Form.editBox->setText(" " + GetFontDescription(id));
  // The same comparison decides the heavier item font in UpdateItemFonts, so the button and the
  // mark agree.
  m_Form.buttonReset->setEnabled(slot && FontsDiffer(GetFont(id), GetDefaultFont(id)));
  m_Form.comboBox->setToolTip(slot ? slot->description : "");
}

void CFontBox::UpdateItemFonts()
{
  SetItemFonts(m_Form, [](int id, QFont* font) {
    const bool modified = FontSlot(id) && FontsDiffer(GetFont(id), GetDefaultFont(id));
    font->setWeight(modified ? kModifiedFontWeight : kDefaultFontWeight);
  });
}

void CFontBox::SetFont(int id, const QFont& font)
{
  if (id >= 0)
    SetGlobalFont(id, font, true);
  UpdateView();
  const FontPrefRecord* slot = FontSlot(id);
  // The description is read back after the store, so the command reports the font now in effect.
  // simplified() trims it and turns runs of spaces into one.
  PerformCommand(kEditFont, QString(slot ? slot->name : ""), Quote(GetFontDescription(id).simplified()));
}

void CFontBox::OnButtonSelectFontClicked()
{
  const int id = GetCurrentFontId();
  if (id < 0)
    return;
  // The dialog finds a style by its name alone and takes its first style for
  // a name the family lacks ("Normal" where the family says "Book").
  QFont start = GetFont(id);
  start.setStyleName(QFontInfo(start).styleName());
  auto dialog = std::make_unique<QFontDialog>(start, this);
  // Half as high again: 400 pixels become 600.
  dialog->resize(dialog->width(), dialog->height() * 3 / 2);
  if (dialog->exec() == QDialog::Accepted)
    SetFont(id, dialog->selectedFont());
}

void CFontBox::OnButtonResetFontClicked()
{
  const int id = GetCurrentFontId();
  if (id < 0)
    return;
  // SetFont writes without comparing, so the font left by the reset is stored once more before the
  // view is refreshed and the command runs.
  ResetFont(id);
  SetFont(id, GetFont(id));
}

void CFontBox::OnCurrentFontChanged()
{
  UpdateView();
}
