// A C type held as text (a cast's target type, a symbol's type name, a base
// type chosen by id) reduced to what the value layer asks of it: byte size,
// base type, pointer or array, signed, integral. The parse takes the leading
// modifiers, the first run of plain words as the base name, every "*" and
// "[" as a declarator and the bracketed numbers as dimensions; it never
// fails, an unknown base type stays -1. The target is 32-bit: pointers,
// enums and long are 4 bytes.
#pragma once

#include "core/Types.h"

#include <QString>
#include <QStringList>

// The enum base type, beside the codes of core/BaseTypes.h.
const I32 BASE_TYPE_ENUM = 257;

class CTypeDesc {
public:
  // Size 0, base type -1, everything empty.
  CTypeDesc();
  explicit CTypeDesc(const QString& text);
  // The same as CTypeDesc(text), parsed once per text and thread: the
  // symbols of a program share a few hundred type names.
  static CTypeDesc FromText(const QString& text);
  // A base type by its code, named by the meta-type names of BaseTypes.h, unparsed.
  explicit CTypeDesc(U32 typeId);

  // Always 0.
  I32 Parse(const QString& text);

  // The text passed in, every "*" written as the dereference operator's backquote.
  const QString& GetText() const { return m_SpelledName; }
  const QString& GetBaseName() const { return m_BaseName; }
  const QStringList& GetModifiers() const { return m_Modifiers; }
  // In textual order: the backquote for a pointer, "[]" for an array.
  const QStringList& GetDeclarators() const { return m_Declarators; }
  I32 GetBaseType() const { return m_BaseType; }
  // Product of the array dimensions; 0 without any.
  U32 GetElementCount() const { return m_ElementCount; }
  // The size the descriptor was built with.
  I32 GetStoredSize() const { return m_Size; }

  // The size computed from the fields: pointers and enums 4, arrays their
  // element size times their count (4 when that is 0), else the base type's.
  I32 GetSize() const;
  // The size of the descriptor of the base name alone: the element size of arrays.
  I32 GetBaseTypeSize() const;
  bool IsPointer() const;
  bool IsArray() const;
  bool IsSigned() const;
  bool IsIntegral() const;
  // Enums, pointers and the integer base types.
  static bool IsIntegralBaseType(I32 baseType);
  // «struct foo» becomes «foo», for looking the bare name up.
  void StripAggregateKeyword();
  // What a pointer or reference type name refers to: «char» of «char* const»
  // (the pointer's own qualifier goes with it), «const int» of «const int&».
  static QString GetTargetTypeName(const QString& typeName);

  // "const", "restrict", "volatile", "static", "register", "extern", "typedef", "auto".
  static bool IsTypeModifier(const QString& word);
  // "struct", "union", "class", "enum".
  static bool IsAggregateKeyword(const QString& word);

private:
  void ParseModifiers(const QStringList& tokens);
  void ParseIdentifier(const QStringList& tokens);
  void ParseDeclarators(const QStringList& tokens);
  void ParseBaseType();
  void ParseEnum();
  void ParseArraySize();
  static I32 GetSizeOfBaseType(I32 baseType);

  I32 m_Size = 0;
  I32 m_BaseType = -1;
  QString m_SpelledName;
  QString m_BaseName;
  QStringList m_Modifiers;
  QStringList m_Declarators;
  U32 m_ElementCount = 0;
};
