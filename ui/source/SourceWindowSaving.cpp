// Closing groups of source documents with the questions about unsaved
// changes, and writing a document back to its file in the encoding and
// line ends it was read with.
#include "ui/source/SourceWindow.h"

#include "commands/SysVars.h"
#include "core/AppInfo.h"
#include "core/EnumTable.h"
#include "core/TextPositions.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/MessageBoxes.h"
#include "ui/source/SourceEditor.h"

#include <QSaveFile>
#include <QTabWidget>

namespace {

const char kSaveFailedTitle[] = "Save Document";

void ShowSaveFailure(const QString& path, const QString& reason)
{
  ShowMessageBox(QString::fromLatin1(kSaveFailedTitle),
                 QStringLiteral("%1 could not be saved: %2").arg(path, reason), DNSA_NONE,
                 QStringLiteral("document--exclamation.png"), QDialogButtonBox::Ok, nullptr, Qt::PlainText);
}

// A short write (the disk filled up) is followed by another, whose failure
// carries the reason.
bool WriteAll(QSaveFile& out, const QByteArray& bytes)
{
  qint64 done = 0;
  while (done < bytes.size()) {
    const qint64 n = out.write(bytes.constData() + done, bytes.size() - done);
    if (n <= 0)
      return false;
    done += n;
  }
  return true;
}

}  // namespace

bool CSourceWindow::HasDocumentWithUnsavedChanges() const
{
  for (const CSrcFile& file : m_documents)
    if (file.unsaved)
      return true;
  return false;
}

QStringList CSourceWindow::GetDocsWithUnsavedChangesFileNames() const
{
  QStringList names;
  for (U32 key : m_documentOrder)
    if (m_documents[key].unsaved)
      names.append(m_documents[key].fileName);
  return names;
}

int CSourceWindow::NotifyUserCloseAll()
{
  const QStringList names = GetDocsWithUnsavedChangesFileNames();
  int answer = 0;
  if (!names.isEmpty()) {
    answer = ConfirmSaveDocuments(names);
    if (answer == 2 || (answer == 1 && !SaveAll()))
      return 2;
  }
  CloseAll();
  return answer;
}

int CSourceWindow::NotifyUserCloseAllButThis()
{
  // The current document stays open; a namesake in another directory is
  // asked about like any other document.
  QStringList names;
  for (U32 key : m_documentOrder)
    if (key != m_currentFileNo && m_documents[key].unsaved)
      names.append(m_documents[key].fileName);
  int answer = 0;
  if (!names.isEmpty()) {
    answer = ConfirmSaveDocuments(names);
    if (answer == 2 || (answer == 1 && !SaveAll()))
      return 2;
  }
  CloseAllButThis();
  return answer;
}

int CSourceWindow::NotifyUserClose(const QString& pathOrName)
{
  const CSrcFile file = GetFile(pathOrName);
  if (file.path.isEmpty())
    return 1;
  int answer = 0;
  if (file.unsaved) {
    answer = ConfirmSaveDocument(file.fileName);
    if (answer == 2 || (answer == 1 && !SaveDocument(file.fileNo)))
      return 2;
  }
  Close(file.path);
  return answer;
}

// Tabs are told apart by their documents, not by file name: main.c of
// another directory is not the current document.
void CSourceWindow::CloseAllButThis()
{
  while (m_tabWidget->count() > 1) {
    const bool firstIsCurrent = CSrcFile::GetDocumentKey(TabPath(0)) == m_currentFileNo;
    const int count = m_tabWidget->count();
    Close(TabPath(firstIsCurrent ? 1 : 0));
    if (m_tabWidget->count() == count)
      break;
  }
}

void CSourceWindow::CloseAllUneditedDocuments()
{
  QStringList paths;
  for (int i = 0; i < m_tabWidget->count(); ++i)
    if (!GetTabFile(i).unsaved)
      paths.append(TabPath(i));
  for (const QString& path : paths)
    Close(path);
}

bool CSourceWindow::SaveAll(QStringList* errors)
{
  bool saved = true;
  const QList<U32> keys = m_documentOrder;
  for (U32 key : keys) {
    if (!m_documents.contains(key) || !m_documents[key].unsaved)
      continue;
    QString error;
    if (SaveDocument(key, errors ? &error : nullptr))
      continue;
    saved = false;
    if (errors)
      errors->append(m_documents.value(key).path + QStringLiteral(": ") + error);
  }
  return saved;
}

bool CSourceWindow::Save(const QString& pathOrName)
{
  const CSrcFile file = GetFile(pathOrName);
  return file.path.isEmpty() || SaveDocument(file.fileNo);
}

QStringList CSourceWindow::GetLineEndingNames()
{
  return SysVarGetValueNames(FindSysVar(QStringLiteral("PREF_TERMINAL_EOL_FORMAT")));
}

QString CSourceWindow::ApplyLineEndings(const QString& text, int eolFormat)
{
  int format = eolFormat;
  if (format == EOL_FORMAT_NONE) {
    const QStringList names = GetLineEndingNames();
    CInputDialog dialog(this);
    dialog.SetTitle(GetAppTitle(false, true));
    dialog.SetLabel(QStringLiteral("The document to be saved contains inconsistent line endings.\n"
                                   "Please specify which format is to be used before saving."));
    dialog.SetItems(names, 0);
    dialog.GetButtonBox()->setCenterButtons(true);
    const QString chosen = dialog.GetItem();
    if (chosen.isEmpty())
      return text;
    format = names.indexOf(chosen);
  }
  return ConvertLineEndings(text, format);
}

bool CSourceWindow::SaveDocument(U32 fileNo, QString* error)
{
  if (!m_editor || !m_documents.contains(fileNo)) {
    if (error)
      *error = QStringLiteral("no such document");
    return false;
  }
  const CSrcFile file = m_documents.value(fileNo);
  const bool hasEdits = m_editor->HasEditBuffer(fileNo);
  // A file that was never read has no text to write over it.
  if (!file.exists && !hasEdits)
    return true;
  QString text;
  if (fileNo == m_editor->GetFileNo())
    text = m_editor->GetText();
  else if (hasEdits)
    text = m_editor->GetEditedText(file.path);
  else
    text = file.text;
  const QByteArray bytes = EncodeDocumentText(file, ApplyLineEndings(text, static_cast<int>(file.eolFormat)));

  const QString path = file.path;
  QSaveFile out(path);
  // A directory that is not writable still lets its files be written in place.
  out.setDirectWriteFallback(true);
  // The reason is taken where the write fails: the commit that follows a
  // failed write forgets it.
  bool saved = out.open(QIODevice::WriteOnly) && WriteAll(out, bytes) && out.flush();
  QString reason = out.errorString();
  if (saved) {
    saved = out.commit();
    reason = out.errorString();
  }
  if (!saved) {
    if (reason.isEmpty())
      reason = QStringLiteral("write error");
    if (error)
      *error = reason;
    else
      ShowSaveFailure(path, reason);
    return false;
  }
  m_fileSaveStates.insert(fileNo, true);
  m_editor->OnDocumentSaved(fileNo);
  return true;
}
