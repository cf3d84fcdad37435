// The console: the program-wide message view. Texts may be posted from any
// thread; they wait in a ring of entries that the window drains on the GUI
// thread, writing each line to the console log when one is set.
#pragma once

#include "core/Types.h"

#include <QElapsedTimer>
#include <QWidget>

class QColor;
class QPlainTextEdit;
class QTimer;

class CConsoleWindow : public QWidget {
  Q_OBJECT

public:
  // Creates the window with that parent on the first call.
  static CConsoleWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();

  // Any thread. An empty text is ignored; a text is dropped while the ring is full.
  static void PostText(const QString& text, const QColor& colour, U8 monospace);
  // A transparent colour stands for the default text colour.
  static void Print(const QString& text, const QColor& colour, U8 monospace);

  ~CConsoleWindow() override;

  QString GetText() const;

public slots:
  void Update();
  void SetLogFile(QString path);

private slots:
  void OnUpdateTimerTimeout();

private:
  explicit CConsoleWindow(QWidget* parent);
  static I64 TimeStampUs();

  QPlainTextEdit* m_Editor;
  QTimer* m_UpdateTimer;
  QElapsedTimer m_GuiClock;
  QElapsedTimer m_OtherClock;
};
