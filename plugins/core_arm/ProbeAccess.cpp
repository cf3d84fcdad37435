/*
 * Binds the probe library's register functions by name at run time and forwards calls to them.
 * Resolve has to run first: until it succeeds the register pointers are null and each register
 * call returns -1. The wrappers check their pointers before calling, and the single-register ones
 * turn any non-zero result into -1.
 */
#include "plugins/core_arm/ProbeAccess.h"

#include <dlfcn.h>

#include <cstring>

namespace cortexm {

namespace {

template <typename Fn>
Fn Lookup(const char* name, std::string* missing)
{
  void* p = dlsym(RTLD_DEFAULT, name);
  // A null `missing` marks the function as optional: its absence is not recorded and so cannot
  // make Resolve fail.
  if (!p && missing) {
    if (!missing->empty())
      *missing += ", ";
    *missing += name;
  }
  return reinterpret_cast<Fn>(p);
}

}  // namespace

bool ProbeAccess::Resolve()
{
  missing_.clear();
  readReg_ = Lookup<ReadRegFn>("KESTREL_ReadRegByIndex", &missing_);
  writeReg_ = Lookup<WriteRegFn>("KESTREL_WriteRegByIndex", &missing_);
  readRegs_ = Lookup<ReadRegsFn>("KESTREL_ReadRegsByIndex", &missing_);
  readCPReg_ = Lookup<ReadCPRegFn>("KESTREL_ReadCPRegByName", &missing_);
  writeCPReg_ = Lookup<WriteCPRegFn>("KESTREL_WriteCPRegByName", &missing_);
  coreName_ = Lookup<CoreNameFn>("ZEZIDODUZA_Core2CoreName", nullptr);
  if (!missing_.empty()) {
    // All or nothing: a half-resolved set would fail in confusing ways.
    readReg_ = nullptr;
    writeReg_ = nullptr;
    readRegs_ = nullptr;
    readCPReg_ = nullptr;
    writeCPReg_ = nullptr;
    return false;
  }
  return true;
}

int ProbeAccess::ReadReg(U32 index, U64* value) const
{
  if (!readReg_ || !value)
    return -1;
  return readReg_(index, value) == 0 ? 0 : -1;
}

int ProbeAccess::WriteReg(U32 index, U64 value) const
{
  if (!writeReg_)
    return -1;
  return writeReg_(index, value) == 0 ? 0 : -1;
}

int ProbeAccess::ReadRegs(const U32* indices, U32 count, U64* values, U8* status) const
{
  if (!readRegs_ || !indices || !values || !status)
    return -1;
  // The result goes back unchanged because it is a count, not a zero-for-success code.
  return readRegs_(indices, count, values, status);
}

int ProbeAccess::ReadCPReg(const char* name, U64* value) const
{
  if (!readCPReg_ || !name || !value)
    return -1;
  return readCPReg_(name, value) == 0 ? 0 : -1;
}

int ProbeAccess::WriteCPReg(const char* name, U64 value) const
{
  if (!writeCPReg_ || !name)
    return -1;
  return writeCPReg_(name, value) == 0 ? 0 : -1;
}

std::string ProbeAccess::CoreName(U32 coreId) const
{
  if (!coreName_)
    return {};
  char buf[64] = {};
  // The callee is told 32 bytes of a zeroed 64-byte buffer, so a name that fills all 32 without a
  // terminator still ends in a zero.
  coreName_(coreId, buf, 32);
  buf[sizeof(buf) - 1] = 0;
  return buf;
}

}  // namespace cortexm
