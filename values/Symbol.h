// CSymbol: one value of the debugger (a variable, function, member, array
// element, pointer target or expression result) with its type, its data
// location in the target and the bytes last read from there. It describes
// itself from the symbol store; its children (members, elements, pointer
// targets, base-class groups) are made on first request and kept inside it,
// so a symbol is the root of a tree that the symbol windows and the
// evaluator walk.
//
// A copy is deep and keeps the serial that names a symbol across copies;
// its cached children are re-parented to the copy. A child's parent pointer
// is valid while the parent stays where it is: containers hold symbols by
// node, never by value in movable storage. Lookups that find nothing return
// the shared empty symbol, which callers must not change. GUI thread only;
// each store question takes the store's lock for its own run.
#pragma once

#include "core/NamedAddrRanges.h"
#include "core/Types.h"
#include "symbols/elf/ElfLocation.h"
#include "symbols/elf/ElfTypes.h"
#include "values/TypeDesc.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

struct CCallFrame;

// Kind codes beyond the base types of CTypeDesc: DWARF tags of aggregates.
enum SYMBOL_KINDS : U32 {
  SYM_KIND_NONE = 0,
  SYM_KIND_ARRAY = 1,  // also bool
  SYM_KIND_ENUM = 4,   // also long long
  SYM_KIND_REFERENCE = 16,
  SYM_KIND_STRUCT = 19,
  SYM_KIND_UNION = 23,
  SYM_KIND_FUNCTION = 46,
  SYM_KIND_POINTER = 128,
  SYM_KIND_CLASS = 0x1000B,
};

// Where a symbol's value lives and what the constructor is told of it.
struct SYM_INFO {
  ELF_SYM_LOC location;
  U32 size;
  bool isSigned;
  U32 index;
};

// Outcomes of CSymbol::ReadData.
enum SYM_READ_STATUS : int {
  SYM_READ_OK = 0,
  SYM_READ_BAD_SIZE = -1,      // a size below 1
  SYM_READ_NO_LOCATION = -2,   // no directly readable location
  SYM_READ_FAILED = -4,        // the target read failed
  SYM_READ_SIZE_REFUSED = -5,  // a size the read does not accept
};

class CSymbol : public QObject {
  Q_OBJECT

public:
  CSymbol();
  // A symbol of the store at a program counter (-1: none given).
  CSymbol(ELF_SYM_HANDLE handle, U64 pc, U32 index);
  CSymbol(ELF_SYM_HANDLE handle, const QString& name, const QString& typeName, const SYM_INFO& info,
          CSymbol* parent);
  // A value of a base type at a location (operands and results of operators).
  CSymbol(const QString& name, U32 baseTypeId, const ELF_SYM_LOC& location);
  // A cast to an array type: element 0 lies at the location (a constant
  // location becomes that address). Any other type gives an empty symbol.
  CSymbol(const CTypeDesc& type, const ELF_SYM_LOC& location);
  CSymbol(const CSymbol& other);
  CSymbol& operator=(const CSymbol& other);
  ~CSymbol() override;

  // The shared empty symbol of failed lookups.
  static CSymbol& Empty();

  // --- Type and identity ---
  // The store's type text; a bit-field gets "[HI:LO]" appended.
  QString GetTypeName() const;
  CTypeDesc GetTypeDesc() const { return m_TypeDesc; }
  // Total bytes of an array, else the size.
  U32 GetSize() const;
  bool IsPointer() const;
  bool IsReference() const;
  QVariant GetUserValue() const { return m_UserValue; }
  ELF_SYM_HANDLE GetHandle() const { return m_Handle; }
  U32 GetKind() const { return m_Kind; }
  const ELF_SYM_LOC& GetLocation() const { return m_Location; }
  U32 GetBitSize() const { return m_BitSize; }
  U32 GetBitOffset() const { return m_BitOffset; }
  U32 GetSerial() const { return m_Serial; }
  bool IsSigned() const { return m_Signed != 0; }
  const ELF_ARRAY_INFO& GetArrayInfo() const { return m_ArrayInfo; }
  I32 GetIndex() const { return m_Index; }
  // The row a list of roots keeps for it.
  void SetIndex(I32 index) { m_Index = index; }
  I32 GetMemberCount() const { return m_MemberCount; }
  I32 GetBaseCount() const { return m_BaseCount; }
  const QString& GetBaseClassNames() const { return m_BaseClassNames; }
  const QHash<U32, QString>& GetEnumerators() const { return m_Enumerators; }
  const QByteArray& GetConstData() const { return m_ConstData; }
  bool IsRootFlagSet() const { return m_RootFlag != 0; }
  void SetRootFlag(bool root) { m_RootFlag = root ? 1 : 0; }
  void SetName(const QString& name);
  // This symbol's parent becomes a private copy of p (when p has a name or type name).
  void SetParent(const CSymbol& p);
  void SetFirstChild(const CSymbol& child);
  // What the expression layer changes on the values it makes.
  void SetUserValue(const QVariant& value) { m_UserValue = value; }
  void SetLocation(const ELF_SYM_LOC& location) { m_Location = location; }
  void SetExpression(const QString& expression) { m_Expression = expression; }
  // A sub-array: the type text and the layout lose the first dimension.
  void SetArrayLayout(const QString& typeName, const ELF_ARRAY_INFO& info);
  // No parent and no parent copy.
  void Unlink();

  // The constant value of the handle's debug entry: a number as 4 bytes, or
  // the block's bytes; empty when it has none.
  static QByteArray ReadConstValue(ELF_SYM_HANDLE handle);
  bool IsConstant() const;
  bool IsLocal() const;

  // --- Locations and value access ---
  // The concrete location of the value, evaluated afresh in the frame of
  // the call stack that holds the symbol (or the first frame).
  // None where the location cannot be evaluated; GetUnavailableStatus says why.
  ELF_SYM_LOC GetDataLoc() const;
  ELF_SYM_LOC EvalDataLoc(const CCallFrame& frame) const;
  // Why a location expression gives no location now (a DwarfExprStatus);
  // 0 when it gives one or is no expression.
  int GetUnavailableStatus() const;
  // The call stack frame whose function encloses a local; -1 when none.
  int GetFrameIndex() const;
  bool HasDataLoc() const;
  // A function's start, else the address of a memory location; all ones
  // and not valid when there is none.
  U64 GetAddress(bool* valid) const;
  // Where the text shown with the value starts; all ones when nowhere.
  U64 GetTextAddress() const;
  // The offset of a stored single piece of kind 3, 5 or 6; else 0.
  I32 GetLocOffset() const;
  bool HasValue() const;
  // The value from the read data (else the constant data); 0 and not valid
  // when too few bytes are there. An array gives its address.
  U64 GetValueU64(bool* valid, bool applyBitField) const;
  // Sign-extended; a bit-field gives its field, sign-extended when signed.
  U64 GetValueI64(bool* valid) const;
  // Sign- or zero-extended as the type's signedness says.
  U64 GetIntValue(bool* valid) const;
  double GetValueF64(bool* valid) const;
  bool IsNullPointer() const;
  // Stores newly read bytes; whether they differ from the old ones.
  bool SetData(const QByteArray& data);
  // Stores raw string bytes as the value's text (always true); no bytes
  // forget the text.
  bool SetTextData(const QByteArray& data);
  const QByteArray& GetData() const { return m_Data; }
  const QByteArray& GetTextData() const { return m_TextData; }
  // Forgets the read and text data of the symbol and its cached children.
  void Invalidate();
  // Reads the value bytes now: a SYM_READ_STATUS.
  int ReadData(U64 address, int size, U32 limit, const CNamedAddrRanges& context);

  // --- Texts (number bases are the display formats: 0 auto, 10, 16, 2, 8 character) ---
  // Whether a character text goes with the value, by type and preference.
  bool IsTextShown() const;
  QString GetValueText(U32 base, bool withText) const;
  QString FormatValueText(U64 value, U32 base, bool withText) const;
  QString GetArrayText() const;
  QString GetLocationText(bool blocks) const;
  QString GetSizeText(bool withUnit) const;
  // Fills the shared tool tip's rows; its answer (the title).
  QString GetToolTip(bool withScope);

  // --- The member tree ---
  // Made and cached on first call; pointers accept any index.
  CSymbol& GetChild(int index);
  // Searched also in base classes and, for pointers and references, in the target.
  CSymbol& GetMember(const QString& name);
  CSymbol& FindBySerial(U32 serial);
  CSymbol* GetParent(bool ignoreRootFlag) const;
  CSymbol* GetRoot() const;
  bool HasParent() const;
  // An unnamed member reads "<<anonymous>_N>".
  QString GetName() const;
  // The plain name field, empty for unnamed members.
  const QString& GetRawName() const { return m_Name; }
  // The C expression that reaches this symbol («p->next->data[3]»), cached.
  QString GetExpression();
  bool IsRootVariable() const;
  bool IsPointerTarget() const;
  char GetKindChar() const;
  QString GetAccessText() const;
  QString GetScopeName() const;
  // «[1][2]» for flat element 5 of an array of 2 × 3.
  QString GetElementIndexText(int index) const;
  int GetAnonymousIndex() const;

private:
  // The location in the frame that holds the symbol, unavailable pieces kept.
  ELF_SYM_LOC EvalDataLocInFrame() const;
  void CopyFrom(const CSymbol& other);
  void AdoptChildren();
  void SetUpType();
  void SetUpEnumerators(ELF_SYM_HANDLE type);
  void MoveBitFieldIntoUnit();
  bool IsArraySymbol() const { return m_ArrayInfo.elementCount > 0; }
  // The read data, else the constant data.
  const QByteArray& ValueBytes() const;
  // A bit-field's field from its storage unit, sign-extended when signed.
  U64 ExtractBitField(U64 unit, bool signExtend) const;
  // The data as one little-endian unit: true with the raw unit, false with
  // the final answer (an array's address, a bit-field's field, 0 unreadable).
  bool ReadScalarUnit(bool* valid, U64* result) const;
  bool MakeChild(int index, CSymbol** made);
  void TakeTypeOf(const CSymbol& model);
  const CSymbol* FirstCachedChild() const;
  QString BuildExpression(int depth, bool* cut);
  static U32 DrawSerial();
  static I32 MaxMembers();

  ELF_SYM_LOC m_Location{};
  CTypeDesc m_TypeDesc;
  U32 m_Kind = 0;
  QString m_TypeName;
  U32 m_Size = 0;
  U32 m_BitSize = 0;
  U32 m_BitOffset = 0;
  U32 m_Serial = 0;
  U32 m_Signed = 0;
  ELF_ARRAY_INFO m_ArrayInfo{};
  I32 m_Index = 0;
  I32 m_MemberCount = 0;
  I32 m_BaseCount = 0;
  U8 m_RootFlag = 0;
  QString m_BaseClassNames;
  QHash<int, CSymbol> m_Children;
  mutable QList<CSymbol> m_ParentCopy;
  CSymbol* m_Parent = nullptr;
  QByteArray m_Data;
  QByteArray m_ConstData;
  QByteArray m_TextData;
  // The text was read, though it may be empty: its first byte was a zero.
  bool m_TextRead = false;
  QHash<U32, QString> m_Enumerators;
  QVariant m_UserValue;
  ELF_SYM_HANDLE m_Handle = 0;
  QString m_Name;
  QString m_Expression;
};

Q_DECLARE_METATYPE(CSymbol)
