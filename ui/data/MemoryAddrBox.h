// The memory window's address box: an editable box over the last ten
// texts given, newest first. Return and a chosen entry are one request,
// announced once on the next turn of the event loop, and none while the
// box fills itself or its list is open.
#pragma once

#include <QComboBox>
#include <QStringList>

class CMemoryAddrBox : public QComboBox {
  Q_OBJECT

public:
  explicit CMemoryAddrBox(QWidget* parent);

  // Shows the text and puts it first in the history, once.
  void AddToHistory(const QString& text);
  void SetHistory(const QStringList& items);
  QStringList History() const;
  // Wide enough for a long location.
  void UpdateWidth();
  // While not ready, no request is announced.
  void SetReady(bool ready) { m_Ready = ready; }
  // Whether a text typed or chosen may be taken now.
  bool IsReady() const;

signals:
  void LocationEntered();

private:
  void OnSignal();

  bool m_Ready = false;
  bool m_Queued = false;
};
