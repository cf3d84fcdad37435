// The store's core services as the core support module answers them for a
// Cortex-M program with the core plug-in loaded: the plug-in's alignment and
// instruction lengths, instruction starts found by decoding every code
// region, and a function table with one row per mapping-symbol region.
#pragma once

#include "symbols/store/StoreServices.h"
#include "tests/plugins/CorePluginHost.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace tarsus::test {

struct FirmwareVariant;

class CortexMCore : public ElfApi::CoreServices {
public:
  explicit CortexMCore(const FirmwareVariant& variant);
  // Why the plug-in did not load; empty when it did.
  const std::string& Error() const { return error_; }
  const TestProgram& Program() const { return program_; }

  U32 InstAlignment() const override { return info_.instAlignment; }
  U32 MaxInstLength() const override { return info_.maxInstLength; }
  bool IsPluginActive() const override { return error_.empty(); }
  bool IsInstAddr(U32 address) const override;
  I32 FindFunctionIndex(U64 address) const override;
  bool GetFunctionRow(I32 row, ElfApi::CoreFunctionRow* out) const override;
  I32 GetLabelRow(I32 labelIndex) const override;
  QString GetLabelName(I32 row) const override;

private:
  struct Row {
    U64 start;
    U64 end;
    bool data;
    std::string label;
  };

  TestProgram program_;
  CorePluginHost host_;
  CORE_STATIC_INFO info_{};
  std::string error_;
  std::vector<Row> rows_;  // ascending
  std::unordered_set<U32> instructions_;
};

}  // namespace tarsus::test
