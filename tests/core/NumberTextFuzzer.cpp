// Number, unit, value and type-name texts are typed by users and read from
// scripts: every reader must take any text without a crash, and a value text
// that reads must give exactly its type's size.
#include "core/BaseTypes.h"
#include "core/NumberParse.h"
#include "core/NumberText.h"
#include "core/TypeNames.h"
#include "core/Units.h"
#include "core/ValueText.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0)
    return 0;
  // The first byte picks the separators, the rest is the text.
  const int choice = data[0];
  SetHexBlockSeparator(BlockSeparatorForChoice(choice & 3));
  SetDecBlockSeparator(BlockSeparatorForChoice((choice >> 2) & 3));
  SetBinBlockSeparator(BlockSeparatorForChoice((choice >> 4) & 3));
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), int(size - 1));

  bool ok = false;
  for (int base : {0, 2, 8, 10, 16})
    ParseNumber(text, base, &ok);
  for (int kind = 0; kind <= 5; ++kind) {
    ParseDouble(text, kind, &ok);
    GetUnitFactor(text, kind);
  }
  ParseTimeNs(text);
  ParseFrequencyHz(text, &ok);
  IsNumericLiteral(text, true);
  IsDoubleText(text);
  IsUInt64Text(text);
  U64 start = 0, end = 0;
  ParseAddrRangeText(text, &start, &end);
  StringToBool(text, &ok);
  GetBaseTypeId(text);

  for (int code : {1, 2, 3, 4, 5, 6, 23, 128, 129, 130, 131, 132, 133, 134, 135}) {
    for (int base : {0, 2, 8, 10, 16}) {
      const QByteArray bytes = ValueTextToBytes(text, code, base);
      if (!bytes.isEmpty() && bytes.size() != GetBaseTypeSize(code))
        std::abort();
      if (!bytes.isEmpty() && code != BASE_TYPE_DOUBLE && code != BASE_TYPE_FLOAT) {
        U8 value[8] = {};
        memcpy(value, bytes.constData(), size_t(bytes.size()));
        FormatValue(value, code, base, 0, true, true);
      }
    }
  }
  return 0;
}
