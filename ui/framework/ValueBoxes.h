// The preference boxes that choose one application colour or one font slot
// from a list, show its value, and let the user pick a new value through the
// standard dialog or reset it to its default. Every change runs the command
// Edit.Color or Edit.Font, so it is logged and scriptable like any other
// operation. Items carry their colour id or font slot as user-role data;
// an item that differs from its default is shown bold. GUI thread only.
#pragma once

#include <QGroupBox>
#include <QList>

class QComboBox;
class QFrame;
class QLineEdit;
class QToolButton;

// The widgets both boxes share: a list and, beside it, the value with a
// select and a reset button.
struct ValueBoxForm {
  QFrame* frameOuter = nullptr;
  QComboBox* comboBox = nullptr;
  QFrame* frameChooser = nullptr;
  QLineEdit* editBox = nullptr;
  QToolButton* buttonSelect = nullptr;
  QToolButton* buttonReset = nullptr;
};

class CColorBox : public QGroupBox {
  Q_OBJECT

public:
  explicit CColorBox(QWidget* parent = nullptr);

  // One item per colour id, sorted by display name.
  void UpdateItems(const QList<int>& colorIds);
  // -1 without a current item.
  int GetCurrentColorId() const;
  void UpdateView();
  void UpdateItemFonts();
  void SetColor(int id, const QColor& colour);

  QComboBox* GetComboBox() const { return m_Form.comboBox; }

private slots:
  void OnButtonSelectColorClicked();
  void OnButtonResetColorClicked();
  void OnCurrentColorChanged();

private:
  ValueBoxForm m_Form;
};

class CFontBox : public QGroupBox {
  Q_OBJECT

public:
  explicit CFontBox(QWidget* parent = nullptr);

  // One item per font slot, in the given order.
  void UpdateItems(const QList<int>& fontIds);
  // -1 without a current item.
  int GetCurrentFontId() const;
  void UpdateView();
  void UpdateItemFonts();
  void SetFont(int id, const QFont& font);

  QComboBox* GetComboBox() const { return m_Form.comboBox; }

private slots:
  void OnButtonSelectFontClicked();
  void OnButtonResetFontClicked();
  void OnCurrentFontChanged();

private:
  ValueBoxForm m_Form;
};
