#include "ui/source/SourceFilesWindow.h"

#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"

namespace {
CSourceFilesWindow* g_instance = nullptr;
}

CSourceFilesWindow* CSourceFilesWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CSourceFilesWindow(parent);
  return g_instance;
}

bool CSourceFilesWindow::Exists()
{
  return g_instance != nullptr;
}

CSourceFilesWindow::CSourceFilesWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Source Files")) {}

CSourceFilesWindow::~CSourceFilesWindow()
{
  if (g_instance == this)
    g_instance = nullptr;
}

QString CSourceFilesWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  // Filled from the program file, whatever the target does.
  return QStringLiteral("No source files");
}

void CSourceFilesWindow::Update()
{
  m_entries.clear();
  CFileFinder* finder = CFileFinder::Instance();
  for (const QString& path : ElfApi::GetSrcFilePaths())
    m_entries.append({path, finder->Resolve(path)});
}
