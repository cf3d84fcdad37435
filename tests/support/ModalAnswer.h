// Answers the next modal dialog of a type once it is shown, from a timer of
// the event loop that the dialog runs. Tests that expect no dialog check
// Shown() afterwards.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <functional>

template <class Dialog>
class ModalAnswer {
public:
  explicit ModalAnswer(std::function<void(Dialog*)> answer) : m_Answer(std::move(answer))
  {
    m_Timer.setInterval(1);
    QObject::connect(&m_Timer, &QTimer::timeout, [this] { Poll(); });
    m_Timer.start();
  }
  ModalAnswer(const ModalAnswer&) = delete;
  ModalAnswer& operator=(const ModalAnswer&) = delete;

  int Shown() const { return m_Shown; }

private:
  void Poll()
  {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<Dialog*>(w);
      if (dialog && dialog->isVisible() && !dialog->property("answered").toBool()) {
        dialog->setProperty("answered", true);
        ++m_Shown;
        m_Answer(dialog);
        return;
      }
    }
  }

  std::function<void(Dialog*)> m_Answer;
  QTimer m_Timer;
  int m_Shown = 0;
};
