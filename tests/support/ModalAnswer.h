// Answers the next modal dialog of a type once it is shown, from a timer of
// the event loop that the dialog runs. Tests that expect no dialog check
// Shown() afterwards.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

template <class Dialog>
class ModalAnswer : public QObject {
public:
  explicit ModalAnswer(std::function<void(Dialog*)> answer) : m_Answer(std::move(answer))
  {
    // The dialog is claimed as it shows: the console driver's own answerer
    // leaves claimed dialogs alone, however late this timer fires.
    qApp->installEventFilter(this);
    m_Timer.setInterval(1);
    QObject::connect(&m_Timer, &QTimer::timeout, [this] { Poll(); });
    m_Timer.start();
  }
  ~ModalAnswer() override
  {
    qApp->removeEventFilter(this);
    // What this object claimed and never answered is left to others.
    for (const QPointer<Dialog>& dialog : m_Claimed)
      if (dialog)
        dialog->setProperty("answered", false);
  }
  ModalAnswer(const ModalAnswer&) = delete;
  ModalAnswer& operator=(const ModalAnswer&) = delete;

  int Shown() const { return m_Shown; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() == QEvent::Show) {
      auto* dialog = qobject_cast<Dialog*>(watched);
      if (dialog && dialog->isWindow() && !dialog->property("answered").toBool()) {
        dialog->setProperty("answered", true);
        m_Claimed.emplace_back(dialog);
      }
    }
    return false;
  }

private:
  void Poll()
  {
    for (auto it = m_Claimed.begin(); it != m_Claimed.end(); ++it) {
      Dialog* dialog = it->data();
      if (dialog && !dialog->isVisible())
        continue;
      m_Claimed.erase(it);
      if (dialog)
        Answer(dialog);
      return;
    }
    // Shown before this object existed.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<Dialog*>(w);
      if (dialog && dialog->isVisible() && !dialog->property("answered").toBool()) {
        dialog->setProperty("answered", true);
        Answer(dialog);
        return;
      }
    }
  }
  void Answer(Dialog* dialog)
  {
    ++m_Shown;
    m_Answer(dialog);
  }

  std::function<void(Dialog*)> m_Answer;
  std::vector<QPointer<Dialog>> m_Claimed;
  QTimer m_Timer;
  int m_Shown = 0;
};
