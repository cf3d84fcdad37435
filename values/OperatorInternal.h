// What the operator routines share: the operand type terms and the
// constant results they make.
#pragma once

#include "core/BaseTypes.h"
#include "symbols/elf/ElfLocation.h"
#include "values/Symbol.h"
#include "values/TypeDesc.h"

#include <cstring>

namespace OperatorTerms {

inline bool IsEmptyOperand(const CSymbol& s)
{
  return s.GetRawName().isEmpty() && s.GetTypeName().isEmpty();
}
inline bool IsPointer(const CSymbol& s)
{
  return s.GetTypeDesc().IsPointer();
}
inline bool IsArray(const CSymbol& s)
{
  return s.GetTypeDesc().IsArray();
}
inline bool IsScalar(const CSymbol& s)
{
  const CTypeDesc d = s.GetTypeDesc();
  return d.GetBaseType() != -1 && d.GetDeclarators().isEmpty();
}
inline bool IsIntegral(const CSymbol& s)
{
  return s.GetTypeDesc().IsIntegral();
}
inline bool IsSigned(const CSymbol& s)
{
  return s.GetTypeDesc().IsSigned();
}
// Struct, union and class values.
inline bool IsStructure(const CSymbol& s)
{
  const CTypeDesc d = s.GetTypeDesc();
  return d.GetBaseType() == -1 && !s.GetTypeName().isEmpty() && d.GetDeclarators().isEmpty();
}
// Pointers, enums and the integer base types; doubles and floats are not.
inline bool IsIntegerKind(const CSymbol& s)
{
  return IsPointer(s) || CTypeDesc::IsIntegralBaseType(s.GetTypeDesc().GetBaseType());
}
inline bool HasData(const CSymbol& s)
{
  return !s.GetData().isEmpty() || !s.GetConstData().isEmpty();
}

inline ELF_SYM_LOC OnePiece(U32 kind, U64 value)
{
  ELF_SYM_LOC loc{};
  loc.count = 1;
  loc.pieces[0].kind = kind;
  if (kind == ELF_LOC_CONST)
    loc.pieces[0].value = value;
  else
    loc.pieces[0].address = static_cast<U32>(value);
  return loc;
}

// A computed value: a constant piece and its 8 bytes, trimmed to the type's size.
inline CSymbol MakeValue(const QString& name, U32 baseType, U64 value)
{
  CSymbol s(name, baseType, OnePiece(ELF_LOC_CONST, value));
  s.SetData(QByteArray(reinterpret_cast<const char*>(&value), 8));
  return s;
}
inline CSymbol MakeDouble(const QString& name, double value)
{
  U64 bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return MakeValue(name, BASE_TYPE_DOUBLE, bits);
}

}  // namespace OperatorTerms
