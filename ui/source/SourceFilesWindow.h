// The source files window: the source files of the program file.
// So far one instance with its name, its empty-window text and the list of
// the program's source files as they resolve; its view comes later.
#pragma once

#include "ui/framework/Window.h"

#include <QList>
#include <QString>

class CSourceFilesWindow : public CWindow {
  Q_OBJECT

public:
  // Creates the window with that parent on the first call.
  static CSourceFilesWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CSourceFilesWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

  // Each source file of the program with the path it resolves to here
  // (empty when no file is found).
  struct Entry {
    QString path;
    QString resolvedPath;
  };
  QList<Entry> GetEntries() const { return m_entries; }

public slots:
  // Resolves the program's source files again with the current rules.
  void Update();

private:
  explicit CSourceFilesWindow(QWidget* parent);

  QList<Entry> m_entries;
};
