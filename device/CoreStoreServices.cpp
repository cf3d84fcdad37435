// The core support module's answers to the symbol store (ElfApi::CoreServices).
#include "device/CoreCodeItems.h"
#include "device/CoreImage.h"
#include "device/CoreInstCache.h"
#include "device/CoreInternal.h"
#include "device/CoreMapTable.h"
#include "device/CoreModule.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/StoreServices.h"

namespace {

constexpr U32 kLabelSize = 64;

// Holds no state of its own: the overrides pass each question on to the core module, so an answer
// reflects that module's state at the time of the call.
class StoreServices : public ElfApi::CoreServices {
public:
  U32 InstAlignment() const override { return Core::InstAlignment(); }
  U32 MaxInstLength() const override { return Core::GetStaticInfo().maxInstLength; }
  bool IsPluginActive() const override { return CorePluginActive.load(); }
  bool IsInstAddr(U32 address) const override { return Core::IsInstAddr(address); }
  I32 FindFunctionIndex(U64 address) const override { return Core::FindMapIndex(address); }
  bool GetFunctionRow(I32 row, ElfApi::CoreFunctionRow* out) const override
  {
    // On false, out is left untouched, so the caller must test the result before using the row.
    const Core::MAP_ROW* r = Core::GetMapRow(row);
    if (!r || !out)
      return false;
    out->start = r->start;
    // The symbol index becomes signed here and GetLabelRow turns it back. A symbol of 0xFFFFFFFF
    // arrives as -1, which GetLabelRow answers with -1 without a lookup.
    out->labelIndex = static_cast<I32>(r->symbol);
    out->kind = r->kind;
    return true;
  }
  I32 GetLabelRow(I32 labelIndex) const override
  {
    return labelIndex < 0 ? -1 : Core::GetMapRowOfSymbol(static_cast<U32>(labelIndex));
  }
  // The plug-in's label text for the row's mapping symbol.
  QString GetLabelName(I32 row) const override
  {
    const Core::MAP_ROW* r = Core::GetMapRow(row);
    const CORE_PLUGIN_API* api = Core::GetPluginApi();
    if (!r || !r->name || !api || !api->ClassifyMapSym)
      return QString();
    // Zeroed first, so the name is empty if the plug-in writes nothing; the terminator forced into
    // the last byte limits a label to 63 characters.
    char label[kLabelSize] = {};
    api->ClassifyMapSym(r->name, nullptr, label, kLabelSize);
    label[kLabelSize - 1] = '\0';
    return QString::fromLatin1(label);
  }
  int GetCachedInstInfo(U32 address, CORE_INST_INFO* out) const override
  {
    return Core::GetCachedInstInfo(out, address);
  }
  int AnalyzeInst(U32 address, CORE_INST_INFO* out) const override { return Core::AnalyzeInstAt(address, out); }
  // The function analysis keeps the counts until its caches are cleared.
  U32 GetInstCountOfRanges(U32 count, const U32* pairs) const override
  {
    // The leading :: is needed: inside this class the bare name finds this method, which would
    // then call itself without end.
    return static_cast<U32>(::GetInstCountOfRanges(count, pairs));
  }
  bool IsModuleInitialised() const override { return CoreModuleInitialised.load(); }
  I32 SetProgramFile(ELF_FILE* file) const override { return Core::SetProgramFile(file); }
  void ClearImage() const override { Core::ClearImage(); }
  I32 SetImage(U32 count, const CORE_IMAGE_REGION* regions) const override { return Core::SetImage(count, regions); }
  U32 GetImage(const CORE_IMAGE_REGION** regions, U64* lowest, U64* highestEnd) const override
  {
    return Core::GetImage(regions, lowest, highestEnd);
  }
};

}  // namespace

namespace Core {

const ElfApi::CoreServices& GetStoreServices()
{
  // Built on the first call, which C++ makes safe across threads, and kept until the program
  // exits, so callers may hold on to the reference.
  static const StoreServices services;
  return services;
}

}  // namespace Core
