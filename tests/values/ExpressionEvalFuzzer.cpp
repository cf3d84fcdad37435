// Random expression texts evaluated on a loaded program without a target:
// every evaluation ends with a status and an error text of its table or an
// operator's, never a crash, a hang or a deep recursion.
#include "symbols/store/ElfApi.h"
#include "values/Expression.h"
#include "values/Symbol.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

namespace {
void DropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  qInstallMessageHandler(DropMessages);
  if (ElfApi::Load(QStringLiteral(TARSUS_FUZZ_PROGRAM)) != 0)
    std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
  CExpression e(text);
  const I32 status = e.Evaluate(CSrcLoc());
  if (status < EXPR_INVALID_DATA_SIZE)
    std::abort();
  if (status < 0 && e.GetErrorText().isEmpty() && status != EXPR_UNKNOWN_ERROR)
    std::abort();
  if (status >= 0) {
    CSymbol result = e.GetResult();
    result.GetValueText(10, true);
    result.GetLocationText(true);
    result.GetSizeText(true);
    result.GetToolTip(true);
  }
  return 0;
}
