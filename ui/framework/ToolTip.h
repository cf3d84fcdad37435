// The program's one tool tip: a title, a word-wrapped description and a
// table of name/value rows, which windows fill before they show it. This is
// its data; the value layer reaches it through core/ToolTipSink, which
// Instance installs. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

class CToolTip {
public:
  static CToolTip* Instance();

  // The description, wrapped to lines of at most 46 characters.
  void SetText(const QString& text);
  // Both lists emptied, then each name with the value at its index (empty
  // when values is shorter).
  void SetNameValueLists(const QStringList& names, const QStringList& values);
  // The title.
  QString GetText() const { return m_Title; }
  const QString& GetDescription() const { return m_Description; }
  const QStringList& GetNames() const { return m_Names; }
  const QStringList& GetValues() const { return m_Values; }
  void Clear();

  // Set by callers directly.
  QString m_Title;

private:
  CToolTip() = default;

  QString m_Description;
  QStringList m_Names;
  QStringList m_Values;
};
