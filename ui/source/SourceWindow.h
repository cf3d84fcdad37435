// The source window as far as the main window's commands ask it: which
// documents are open and whether they changed, the program counter's
// location, the addresses its current view shows, and the source-level
// steps. The editor comes later; a document here is its path and flags.
#pragma once

#include "symbols/store/SrcLoc.h"
#include "ui/framework/Window.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class CSourceWindow : public CWindow {
  Q_OBJECT

public:
  struct Document {
    QString path;
    QString name;            // file name without directories
    bool unsaved = false;    // edited and not saved
    bool modified = false;   // changed since the program was built
  };

  explicit CSourceWindow(QWidget* parent = nullptr);
  ~CSourceWindow() override;
  // The main window's one instance: created with that parent on the first
  // call. Windows made directly (tests) are not it.
  static CSourceWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();

  // Opens the document or makes it the active one.
  void Open(const QString& path);
  bool IsOpen(const QString& pathOrName) const;
  // The tab index; -1 when not open.
  int GetTabNumber(const QString& pathOrName) const;
  Document GetFile(const QString& pathOrName) const;
  // The active document; an empty record when none is open.
  Document GetActiveFile() const;
  QStringList GetFilePaths() const;
  int GetDocumentCount() const { return m_documents.size(); }
  bool IsEmpty() const override { return m_documents.isEmpty(); }
  // The view's selected text, else the word under its cursor; empty without
  // a document. The view sets them as its cursor moves.
  QString GetSelectedTextOrWordUnderCursor() const;
  void SetCursorTexts(const QString& selected, const QString& wordUnderCursor);

  // A document was edited (unsaved) or changed on disk since the build (modified).
  void SetDocumentUnsaved(const QString& pathOrName, bool unsaved);
  void SetDocumentModified(const QString& pathOrName, bool modified);
  bool HasDocumentWithUnsavedChanges() const;
  bool HasModifiedDocument() const;
  // Asks about unsaved documents and closes them all; 2 for cancel.
  int NotifyUserCloseAll();
  void CloseAllUneditedDocuments();
  // Documents whose files were missing take the path the file finder now
  // gives them; the last one replaced becomes the active document.
  void ReopenResolvedDocuments();

  void SetShowDocOutOfDateNotifications(bool show) { m_showOutOfDate = show; }
  bool GetShowDocOutOfDateNotifications() const { return m_showOutOfDate; }

  // The program counter's location: empty until a halt maps it.
  CSrcLoc GetPCLocation() const { return m_pcLocation; }
  void SetPCLocation(const CSrcLoc& loc) { m_pcLocation = loc; }
  // The current view lists the address.
  bool HasAddress(U32 address) const;
  bool IsCodeProfileShown() const { return m_codeProfileShown; }

  // Source-level steps on the device engine.
  static U32 StepIntoAsync();
  static U32 StepOverAsync();
  static U32 StepOutAsync();

  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;
  void OnDeviceStepIntoDone(U32 pc) override;
  void OnDeviceStepOverDone(U32 pc) override;
  void OnDeviceStepOutDone(U32 pc) override;
  void OnDeviceStepInstDone(U32 pc) override;
  void OnDeviceDisconnectDone() override;

signals:
  void DocStateChanged(U32 file, bool modified);

private:
  int Find(const QString& pathOrName) const;
  void FollowPC(U32 pc);

  QList<Document> m_documents;
  int m_active = -1;
  bool m_showOutOfDate = true;
  bool m_codeProfileShown = false;
  CSrcLoc m_pcLocation;
  QSet<U32> m_viewAddresses;
  QString m_selectedText;
  QString m_wordUnderCursor;
};
