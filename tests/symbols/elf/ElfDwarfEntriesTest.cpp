// Entry relations and properties on the firmware's C++ unit: members and
// their accessibility, virtual functions, static data members defined
// outside their class, declarations standing for type-unit types, enclosing
// scopes, and a local that shares a global's name.
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfTypes.h"
#include "tests/support/Firmware.h"
#include "tests/symbols/elf/ElfTestSupport.h"

#include <dwarf.h>

#include <cstring>

namespace tarsus::test {
namespace {

// Looks entries up by name in firmware builds opened in the test process and checks what the
// engine reports about them and their relations. The helpers walk the engine's type, global and
// function lists and return null when nothing matches, so a test asserts a result before it asks
// for members, locations or scopes. Entries found by different routes are compared as pointers,
// which holds only because the engine gives the same object for the same entry.
class DwarfEntries : public ElfEngineTest {
protected:
  ELF_FILE* Open(const char* name)
  {
    // An unknown variant name gives null here, so the caller's assertion stops the test before the
    // path is read.
    const FirmwareVariant* v = FindFirmware(name);
    if (!v)
      return nullptr;
    return ELF_Open(v->Elf().c_str(), true);
  }

  static std::string Name(ELF_ENTRY* e)
  {
    // An entry without a name gives a null pointer, which a std::string must not be built from.
    const char* n = ELF_GetDieName(e, 0);
    return n ? n : "";
  }

  static ELF_ENTRY* Type(ELF_FILE* file, const std::string& name, U32 tag)
  {
    for (U32 i = 0; i < ELF_GetTypeCount(file); ++i) {
      ELF_ENTRY* e = ELF_GetEntry(file, ELF_GetTypeIndex(file, i));
      // Both tag and name must match, so a typedef sharing a structure's name is passed over. The
      // first match in list order wins.
      if (ELF_GetEntryTag(e) == tag && Name(e) == name)
        return e;
    }
    return nullptr;
  }

  static ELF_ENTRY* Global(ELF_FILE* file, const std::string& name)
  {
    for (U32 i = 0; i < ELF_GetGlobalVarCount(file); ++i)
      if (Name(ELF_GetGlobalVarEntry(file, i)) == name)
        return ELF_GetGlobalVarEntry(file, i);
    return nullptr;
  }

  static ELF_ENTRY* Function(ELF_FILE* file, const std::string& name)
  {
    for (U32 i = 0; i < ELF_GetFuncCount(file); ++i) {
      ELF_ENTRY* e = ELF_GetEntry(file, ELF_GetFuncIndex(file, i));
      U32 found = 0;
      // found starts at 0, so an entry with no DW_AT_low_pc to report counts as having no code and
      // is skipped. A function placed at address 0 would be skipped too.
      ELF_GetAttrValue(e, DW_AT_low_pc, &found);
      if (found && Name(e) == name)
        return e;
    }
    return nullptr;
  }

  void SetUp() override
  {
    // Googletest runs only the most derived SetUp, so the engine fixture's must be called from
    // here.
    ElfEngineTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
  }
};

TEST_F(DwarfEntries, MembersOfAClassHierarchy)
{
  ELF_FILE* file = Open("demo_O0_d5");
  ASSERT_NE(file, nullptr);
  ELF_ENTRY* shape = Type(file, "Shape", DW_TAG_class_type);
  ASSERT_NE(shape, nullptr);
  const I32 id = ELF_FindMemberIndex(shape, "id_");
  // The index is signed because -1 means no such member. It is checked before the cast, which
  // would turn -1 into 0xFFFFFFFF.
  ASSERT_GE(id, 0);
  ELF_ENTRY* member = ELF_GetMember(shape, static_cast<U32>(id));
  EXPECT_EQ(ELF_GetAccessibility(member), 2);  // protected, as written
  // Shape has a virtual function, so the pointer to its virtual table takes bytes 0 to 3 and id_
  // follows at 4.
  EXPECT_EQ(ELF_GetMemberOffset(member), 4);
  EXPECT_EQ(ELF_FindMemberIndex(shape, "no_such_member"), -1);
  ELF_ENTRY* area = ELF_GetMember(shape, static_cast<U32>(ELF_FindMemberIndex(shape, "area")));
  ASSERT_NE(area, nullptr);
  // DW_VIRTUALITY_virtual; a pure virtual function would give 2.
  EXPECT_EQ(ELF_GetVirtuality(area), 1);
  EXPECT_STREQ(ELF_GetTypeNameCached(area), "virtual int()");
  EXPECT_NE(ELF_GetObjectPointer(area), nullptr);

  ELF_ENTRY* rect = Type(file, "Rect", DW_TAG_class_type);
  ASSERT_NE(rect, nullptr);
  ELF_ENTRY* width = ELF_GetMember(rect, static_cast<U32>(ELF_FindMemberIndex(rect, "w_")));
  EXPECT_EQ(ELF_GetAccessibility(width), 3);  // a class's members are private unless said otherwise
  ASSERT_EQ(ELF_GetBaseCount(ELF_MakeDieHandle(file, rect)), 1);
  // The base is an inheritance entry, not the base class itself. Its type leads on to Shape.
  ELF_ENTRY* base = ELF_GetBaseClass(rect, 0);
  EXPECT_EQ(ELF_GetEntryTag(base), static_cast<U32>(DW_TAG_inheritance));
  EXPECT_EQ(ELF_GetTypeDie(base, 0), shape);

  ELF_ENTRY* point = Type(file, "point", DW_TAG_structure_type);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(ELF_GetMemberCount(point, 0), 2);
  EXPECT_EQ(ELF_GetAccessibility(ELF_GetMember(point, 0)), 1);  // a structure's are public
  EXPECT_FALSE(ELF_IsSignedType(ELF_GetMember(Type(file, "flags", DW_TAG_structure_type), 0)));
  EXPECT_TRUE(ELF_IsSignedType(ELF_GetMember(point, 0)));
  EXPECT_EQ(ELF_FindQmxControlBlock(file), -1);
  EXPECT_EQ(std::string(ELF_GetProducer(file)).rfind("GNU ", 0), 0u);
}

TEST_F(DwarfEntries, StaticMembersAndTypeUnits)
{
  ELF_FILE* file = Open("demo_tu_O2_d4");
  ASSERT_NE(file, nullptr);
  // g_counter's type is a declaration in .debug_info that stands for the
  // definition in a type unit.
  ELF_ENTRY* counter = Global(file, "g_counter");
  ASSERT_NE(counter, nullptr);
  ELF_ENTRY* type = ELF_GetTypeDie(counter, 0);
  ASSERT_NE(type, nullptr);
  // The top bit of an index tells the two sections apart, so a 1 shows that the declaration was
  // followed into the type unit.
  EXPECT_EQ(ELF_GetEntryIndex(type) >> 31, 1u);  // in .debug_types
  EXPECT_EQ(ELF_GetDieSize(counter), 8u);
  EXPECT_EQ(ELF_GetMemberCount(type, 0), 3);
  // The static member's declaration finds its place through its definition.
  ELF_ENTRY* instances = ELF_GetMember(type, static_cast<U32>(ELF_FindMemberIndex(type, "instances")));
  ASSERT_NE(instances, nullptr);
  EXPECT_TRUE(ELF_IsStaticSym(instances));
  ELF_ENTRY* definition = nullptr;
  // Searches the global list, where the definition has an entry of its own apart from the member's
  // declaration.
  for (U32 i = 0; i < ELF_GetGlobalVarCount(file) && !definition; ++i)
    if (Name(ELF_GetGlobalVarEntry(file, i)) == "instances")
      definition = ELF_GetGlobalVarEntry(file, i);
  ASSERT_NE(definition, nullptr);
  const ELF_SYM_LOC loc = ELF_GetDieLoc(definition, 0);
  ASSERT_EQ(loc.count, 1u);
  EXPECT_EQ(loc.pieces[0].kind, static_cast<U32>(ELF_LOC_MEM));

  // A local that shares a global's name, optimised out, has no location: it
  // is not the global.
  ELF_ENTRY* demo = Function(file, "edges_demo");
  ASSERT_NE(demo, nullptr);
  ELF_ENTRY* shadow = nullptr;
  // ELF_GetLocal ends the loop by returning null past the last local. There is no break, so the
  // last match is kept.
  for (U32 i = 0; ELF_ENTRY* local = ELF_GetLocal(demo, i); ++i)
    if (Name(local) == "g_shadow")
      shadow = local;
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(ELF_GetDieLoc(shadow, 0).count, 0u);
  EXPECT_EQ(ELF_FindDefinition(shadow), nullptr);
  // The global of that name does have a place, so the empty answers above come from telling the
  // two apart.
  EXPECT_EQ(ELF_GetDieLoc(Global(file, "g_shadow"), 0).count, 1u);
}

TEST_F(DwarfEntries, EnclosingScopes)
{
  ELF_FILE* file = Open("demo_O0_d5");
  ASSERT_NE(file, nullptr);
  ELF_ENTRY* ctC = Function(file, "ct_c");
  ASSERT_NE(ctC, nullptr);
  ELF_ENTRY* i = nullptr;
  for (U32 k = 0; ELF_ENTRY* local = ELF_GetLocal(ctC, k); ++k)
    if (Name(local) == "i")
      i = local;
  ASSERT_NE(i, nullptr);  // in the loop's lexical block
  // No length is passed with the array, so it has to be large enough for the deepest chain.
  ELF_SYM_HANDLE chain[64];
  const I32 n = ELF_GetScopeChain(i, chain);
  // The chain runs from the innermost scope outwards and leaves out i itself: block, function,
  // unit. The assertion also keeps the reads below within what was filled in.
  ASSERT_EQ(n, 3);
  EXPECT_EQ(ELF_GetSymTag(chain[0]), static_cast<U32>(DW_TAG_lexical_block));
  EXPECT_EQ(ELF_GetSymDie(chain[1]), ctC);
  EXPECT_EQ(ELF_GetSymTag(chain[2]), static_cast<U32>(DW_TAG_compile_unit));
  EXPECT_TRUE(ELF_IsInFunction(i));
  EXPECT_FALSE(ELF_IsStaticSym(i));
  EXPECT_EQ(ELF_FindEnclosingByTag(i, DW_TAG_subprogram), ctC);
  EXPECT_EQ(ELF_GetUnitEntry(i), ELF_GetUnitDie(ctC));
  EXPECT_FALSE(ELF_IsInFunction(Global(file, "g_int")));
  // Locals of nested blocks count as the function's own, which is why i is among the three.
  EXPECT_EQ(ELF_GetLocalCount(ELF_MakeDieHandle(file, ctC)), 3);  // v, scratch, i
  // Handle 0 names no entry, and -1 keeps that apart from a function with 0 locals.
  EXPECT_EQ(ELF_GetLocalCount(0), -1);
  // A static local is a global too, and static.
  ELF_ENTRY* countCalls = Function(file, "count_calls");
  ASSERT_NE(countCalls, nullptr);
  ELF_ENTRY* calls = ELF_GetLocal(countCalls, 0);
  EXPECT_EQ(Name(calls), "calls");
  EXPECT_TRUE(ELF_IsStaticSym(calls));
  // The storage class is put in front of the type's name, as "virtual" is for a member function.
  EXPECT_EQ(ELF_GetTypeNameCached(calls), std::string("static int"));
  EXPECT_NE(Global(file, "calls"), nullptr);
}

}  // namespace
}  // namespace tarsus::test
