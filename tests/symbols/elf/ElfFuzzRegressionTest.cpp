// Inputs the fuzzer once crashed on open without harm (a sanitizer build
// turns any relapse into a failed test).
#include "symbols/elf/Elf.h"
#include "tests/symbols/elf/ElfTestSupport.h"

#include <QDir>

namespace tarsus::test {
namespace {

class FuzzFindings : public ElfEngineTest {};

TEST_F(FuzzFindings, OpenWithoutHarm)
{
  QDir dir(QStringLiteral(TARSUS_SOURCE_DIR "/tests/fuzz/regressions/elf_open_fuzzer"));
  const QStringList files = dir.entryList(QDir::Files);
  ASSERT_FALSE(files.isEmpty());
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    const QByteArray path = dir.filePath(name).toUtf8();
    if (ELF_FILE* file = ELF_Open(path.constData(), true))
      ELF_Close(file);
  }
}

}  // namespace
}  // namespace tarsus::test
