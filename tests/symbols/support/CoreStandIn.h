// The core support module as the program-file layers see it, answered by the
// Cortex-M core plug-in stand-in over a firmware program: the plug-in's
// static information, instruction facts from an instruction cache filled by
// a sweep of the code regions (as the module fills it), a function table
// with one row per mapping-symbol region labelled by the function or data
// object that starts it, and a copy of the program image. Installs itself as
// the store's core services while it lives.
#pragma once

#include "symbols/store/StoreServices.h"
#include "tests/plugins/CorePluginHost.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarsus::test {

struct FirmwareVariant;

class CoreStandIn : public ElfApi::CoreServices {
 public:
  explicit CoreStandIn(const FirmwareVariant& variant);
  ~CoreStandIn() override;
  CoreStandIn(const CoreStandIn&) = delete;
  CoreStandIn& operator=(const CoreStandIn&) = delete;

  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }
  const TestProgram& Program() const { return *program_; }
  CorePluginHost& Host() { return host_; }

  // Without the cache every question goes to the plug-in.
  void SetCacheEnabled(bool enabled) { cacheEnabled_ = enabled; }
  // Whether the plug-in counts as initialised and as having delivered its core information.
  void SetActive(bool active) { active_ = active; }
  int SetImageCalls() const { return setImageCalls_; }
  int ProgramFileCalls() const { return programFileCalls_; }
  bool IsData(U32 address) const;

  // The core services.
  U32 InstAlignment() const override { return info_.instAlignment; }
  U32 MaxInstLength() const override { return info_.maxInstLength; }
  bool IsPluginActive() const override { return active_; }
  bool IsInstAddr(U32 address) const override;
  I32 FindFunctionIndex(U64 address) const override;
  bool GetFunctionRow(I32 row, ElfApi::CoreFunctionRow* out) const override;
  I32 GetLabelRow(I32 labelIndex) const override;
  QString GetLabelName(I32 row) const override;
  int GetCachedInstInfo(U32 address, CORE_INST_INFO* out) const override;
  int AnalyzeInst(U32 address, CORE_INST_INFO* out) const override;
  U32 GetInstCountOfRanges(U32 count, const U32* pairs) const override;
  bool IsModuleInitialised() const override { return active_; }
  I32 SetProgramFile(ELF_FILE* file) const override;
  void ClearImage() const override;
  I32 SetImage(U32 count, const CORE_IMAGE_REGION* regions) const override;
  U32 GetImage(const CORE_IMAGE_REGION** regions, U64* lowest, U64* highestEnd) const override;

 private:
  struct Row {
    U64 start;
    U64 end;
    bool data;
    std::string label;
  };

  void BuildRows(const std::string& elf);

  bool ok_ = false;
  std::string error_;
  const ElfApi::CoreServices* previous_ = nullptr;
  std::unique_ptr<TestProgram> program_;
  mutable CorePluginHost host_;
  bool cacheEnabled_ = true;
  bool active_ = true;
  CORE_STATIC_INFO info_{};
  std::vector<Row> rows_;  // ascending
  std::map<U32, CORE_INST_INFO> cache_;  // instruction starts
  mutable std::vector<std::vector<U8>> imageBytes_;
  mutable std::vector<CORE_IMAGE_REGION> image_;
  mutable U64 imageLow_ = 0, imageHigh_ = 0;
  mutable int setImageCalls_ = 0;
  mutable int programFileCalls_ = 0;
};

}  // namespace tarsus::test
