#include "ui/source/SourceWindow.h"

#include "device/Device.h"
#include "device/DeviceEvents.h"
#include "device/DeviceJobLayouts.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/MessageBoxes.h"

#include <QFileInfo>

namespace {
CSourceWindow* g_instance = nullptr;
}

CSourceWindow* CSourceWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CSourceWindow(parent);
  return g_instance;
}

bool CSourceWindow::Exists()
{
  return g_instance != nullptr;
}

CSourceWindow::CSourceWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Source"))
{
}

CSourceWindow::~CSourceWindow()
{
  if (g_instance == this)
    g_instance = nullptr;
}

int CSourceWindow::Find(const QString& pathOrName) const
{
  for (int i = 0; i < m_documents.size(); ++i) {
    const Document& d = m_documents.at(i);
    if (d.path == pathOrName || d.name == pathOrName)
      return i;
  }
  return -1;
}

void CSourceWindow::Open(const QString& path)
{
  int index = Find(path);
  if (index < 0) {
    Document d;
    d.path = path;
    d.name = QFileInfo(path).fileName();
    m_documents.append(d);
    index = m_documents.size() - 1;
  }
  m_active = index;
}

bool CSourceWindow::IsOpen(const QString& pathOrName) const
{
  return Find(pathOrName) >= 0;
}

int CSourceWindow::GetTabNumber(const QString& pathOrName) const
{
  return Find(pathOrName);
}

CSourceWindow::Document CSourceWindow::GetFile(const QString& pathOrName) const
{
  const int index = Find(pathOrName);
  return index < 0 ? Document() : m_documents.at(index);
}

CSourceWindow::Document CSourceWindow::GetActiveFile() const
{
  return m_active >= 0 && m_active < m_documents.size() ? m_documents.at(m_active) : Document();
}

QStringList CSourceWindow::GetFilePaths() const
{
  QStringList paths;
  for (const Document& d : m_documents)
    paths.append(d.path);
  return paths;
}

void CSourceWindow::SetDocumentUnsaved(const QString& pathOrName, bool unsaved)
{
  const int index = Find(pathOrName);
  if (index < 0 || m_documents[index].unsaved == unsaved)
    return;
  m_documents[index].unsaved = unsaved;
  emit DocStateChanged(CSrcLoc::FileIdOfPath(m_documents[index].path), unsaved);
}

void CSourceWindow::SetDocumentModified(const QString& pathOrName, bool modified)
{
  const int index = Find(pathOrName);
  if (index >= 0)
    m_documents[index].modified = modified;
}

bool CSourceWindow::HasDocumentWithUnsavedChanges() const
{
  for (const Document& d : m_documents)
    if (d.unsaved)
      return true;
  return false;
}

bool CSourceWindow::HasModifiedDocument() const
{
  for (const Document& d : m_documents)
    if (d.modified)
      return true;
  return false;
}

int CSourceWindow::NotifyUserCloseAll()
{
  QStringList unsaved;
  for (const Document& d : m_documents)
    if (d.unsaved)
      unsaved.append(d.name);
  if (!unsaved.isEmpty() && ConfirmSaveDocuments(unsaved) == 2)
    return 2;
  m_documents.clear();
  m_active = -1;
  return 0;
}

void CSourceWindow::CloseAllUneditedDocuments()
{
  const Document active = GetActiveFile();
  for (int i = m_documents.size() - 1; i >= 0; --i)
    if (!m_documents.at(i).unsaved)
      m_documents.removeAt(i);
  m_active = Find(active.path);
  if (m_active < 0 && !m_documents.isEmpty())
    m_active = 0;
}

bool CSourceWindow::HasAddress(U32 address) const
{
  return m_viewAddresses.contains(address);
}

// Where the program halted: its line, and the line's addresses as the view's.
void CSourceWindow::FollowPC(U32 pc)
{
  m_pcLocation = ElfApi::GetSrcLoc(pc);
  m_viewAddresses.clear();
  if (!m_pcLocation.IsUsable())
    return;
  for (U32 a : ElfApi::GetLineCodeAddrs(m_pcLocation))
    m_viewAddresses.insert(a);
}

void CSourceWindow::OnDeviceHaltDone(U32 pc, HALT_REASONS)
{
  FollowPC(pc);
}

void CSourceWindow::OnDeviceStepIntoDone(U32 pc)
{
  FollowPC(pc);
}

void CSourceWindow::OnDeviceStepOverDone(U32 pc)
{
  FollowPC(pc);
}

void CSourceWindow::OnDeviceStepOutDone(U32 pc)
{
  FollowPC(pc);
}

void CSourceWindow::OnDeviceStepInstDone(U32 pc)
{
  FollowPC(pc);
}

void CSourceWindow::OnDeviceDisconnectDone()
{
  m_pcLocation = CSrcLoc();
  m_viewAddresses.clear();
}

U32 CSourceWindow::StepIntoAsync()
{
  OnAboutToStepCallback();
  return ScheduleJobFields(*CDevice::Instance(), JobFields<JT_STEP_INTO>{});
}

U32 CSourceWindow::StepOverAsync()
{
  return CDevice::Instance()->StepOverAsync();
}

U32 CSourceWindow::StepOutAsync()
{
  return CDevice::Instance()->StepOutAsync();
}

QString CSourceWindow::GetSelectedTextOrWordUnderCursor() const
{
  if (m_documents.isEmpty())
    return QString();
  return m_selectedText.isEmpty() ? m_wordUnderCursor : m_selectedText;
}

void CSourceWindow::SetCursorTexts(const QString& selected, const QString& wordUnderCursor)
{
  m_selectedText = selected;
  m_wordUnderCursor = wordUnderCursor;
}

void CSourceWindow::ReopenResolvedDocuments()
{
  for (int i = 0; i < m_documents.size(); ++i) {
    if (QFileInfo(m_documents[i].path).isFile())
      continue;
    const QString resolved = CFileFinder::Instance()->Resolve(m_documents[i].path);
    if (resolved.isEmpty() || resolved == m_documents[i].path)
      continue;
    const int open = Find(resolved);
    if (open >= 0) {
      // The file found is open already: the missing one closes.
      m_documents.removeAt(i);
      m_active = open > i ? open - 1 : open;
      --i;
      continue;
    }
    // Reopened: a fresh document of the file found.
    Document d;
    d.path = resolved;
    d.name = QFileInfo(resolved).fileName();
    m_documents[i] = d;
    m_active = i;
  }
}
