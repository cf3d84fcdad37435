// The core support module as the program-file layers see it, answered by the
// Cortex-M core plug-in stand-in over a firmware program: instruction facts
// from an instruction cache filled by a sweep of the code regions (as the
// module fills it), data rows from the mapping symbols, and a copy of the
// program image. Installs itself as the core services while it lives.
#pragma once

#include "core/CoreServices.h"
#include "tests/plugins/CorePluginHost.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarsus::test {

struct FirmwareVariant;

class CoreStandIn {
 public:
  explicit CoreStandIn(const FirmwareVariant& variant);
  ~CoreStandIn();
  CoreStandIn(const CoreStandIn&) = delete;
  CoreStandIn& operator=(const CoreStandIn&) = delete;

  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }
  const TestProgram& Program() const { return *program_; }
  CorePluginHost& Host() { return host_; }

  // Without the cache every question goes to the plug-in.
  void SetCacheEnabled(bool enabled) { cacheEnabled_ = enabled; }
  // Counts of the module's calls, for tests of who asks what.
  int SetImageCalls() const { return setImageCalls_; }
  int ProgramFileCalls() const { return programFileCalls_; }

  // The answers, also for tests that build their own operations from them.
  bool IsInstAddr(U32 address) const;
  bool IsData(U32 address) const;
  int Analyze(U32 address, CORE_INST_INFO* info) const;

 private:
  static CoreStandIn* Current();
  static U32 Alignment();
  static bool IsInstAddrService(U32 address);
  static int CachedInfo(CORE_INST_INFO* out, U32 address);
  static int AnalyzeService(U32 address, CORE_INST_INFO* out);
  static I32 RowKind(U32 address, bool throughLabel);
  static U32 InstCount(U32 count, const U32* pairs);
  static bool True();
  static I32 SetProgramFile(ELF_FILE* file);
  static void ClearImage();
  static I32 SetImage(U32 count, const CORE_IMAGE_REGION* regions);
  static U32 GetImage(const CORE_IMAGE_REGION** regions, U64* lowest, U64* highestEnd);

  void Sweep();

  bool ok_ = false;
  std::string error_;
  std::unique_ptr<TestProgram> program_;
  CorePluginHost host_;
  CORE_SERVICES services_{};
  bool cacheEnabled_ = true;
  std::map<U32, CORE_INST_INFO> cache_;       // instruction starts
  std::vector<std::vector<U8>> imageBytes_;
  std::vector<CORE_IMAGE_REGION> image_;
  U64 imageLow_ = 0, imageHigh_ = 0;
  int setImageCalls_ = 0;
  int programFileCalls_ = 0;
};

}  // namespace tarsus::test
