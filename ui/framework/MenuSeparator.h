// A labelled separator line inside a menu or tool bar.
#pragma once

#include <QWidget>

class QWidgetAction;

class CMenuSeparator : public QWidget {
  Q_OBJECT

public:
  CMenuSeparator(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());

  // The action that puts this separator into a menu or tool bar.
  QWidgetAction* CreateAction(QWidget* parent);

  void SetText(const QString& text);
  QString GetText() const { return m_Text; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_Text;
};
