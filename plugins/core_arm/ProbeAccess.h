// The probe library's register access for this plug-in, resolved at run time
// from the process (the debugger links the probe library; the plug-in does
// not), plus the probe's core-name query.
#pragma once

#include "core/Types.h"
#include "probe/include/KestrelRegisterAccess.h"

#include <string>

namespace cortexm {

class ProbeAccess {
 public:
  // Looks the functions up; false when the register functions are missing
  // (every register call then fails).
  bool Resolve();
  bool Available() const { return readReg_ != nullptr; }
  // Names of the functions that could not be found, for the log.
  const std::string& Missing() const { return missing_; }

  int ReadReg(U32 index, U64* value) const;
  int WriteReg(U32 index, U64 value) const;
  // Returns the number read, or -1.
  int ReadRegs(const U32* indices, U32 count, U64* values, U8* status) const;
  int ReadCPReg(const char* name, U64* value) const;
  int WriteCPReg(const char* name, U64 value) const;
  // The probe's name of a core, empty when it has none.
  std::string CoreName(U32 coreId) const;

 private:
  using ReadRegFn = decltype(&KESTREL_ReadRegByIndex);
  using WriteRegFn = decltype(&KESTREL_WriteRegByIndex);
  using ReadRegsFn = decltype(&KESTREL_ReadRegsByIndex);
  using ReadCPRegFn = decltype(&KESTREL_ReadCPRegByName);
  using WriteCPRegFn = decltype(&KESTREL_WriteCPRegByName);
  typedef void (*CoreNameFn)(U32 coreId, char* text, int size);

  ReadRegFn readReg_ = nullptr;
  WriteRegFn writeReg_ = nullptr;
  ReadRegsFn readRegs_ = nullptr;
  ReadCPRegFn readCPReg_ = nullptr;
  WriteCPRegFn writeCPReg_ = nullptr;
  CoreNameFn coreName_ = nullptr;
  std::string missing_;
};

}  // namespace cortexm
