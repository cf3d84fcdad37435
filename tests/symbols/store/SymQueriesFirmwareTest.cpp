// Symbol queries on every firmware variant: names, addresses and sizes of
// globals and functions against nm, declaration places against gdb's symbol
// lists, type and member sizes against gdb's layouts; scope names, tags,
// type names and sizes by the store's own rules against expected texts.
#include "tests/support/CrossTools.h"
#include "tests/support/TestRegex.h"
#include "symbols/store/StoreLock.h"
#include "tests/symbols/store/StoreTestSupport.h"

#include <QFileInfo>

#include <map>

namespace tarsus::test {
namespace {

bool IsDataKind(char kind)
{
  return std::string("bBdDrRgGsS").find(kind) != std::string::npos;
}

// nm's names without the ".N" that the compiler appends to static locals.
std::string WithoutNumberSuffix(const std::string& name)
{
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size())
    return name;
  return name.find_first_not_of("0123456789", dot + 1) == std::string::npos ? name.substr(0, dot) : name;
}

struct NmIndex {
  std::multimap<uint64_t, NmSymbol> byAddr;
  std::map<std::string, std::string> shortNames;  // nm name -> plain name

  explicit NmIndex(const std::string& elf)
  {
    std::set<std::string> names;
    for (const NmSymbol& s : Nm(elf)) {
      // Function symbols carry the Thumb bit.
      byAddr.emplace(IsDataKind(s.kind) ? s.addr : s.addr & ~uint64_t(1), s);
      names.insert(s.name);
    }
    shortNames = Demangled(names);
  }
  std::string Plain(const std::string& nmName) const
  {
    auto d = shortNames.find(nmName);
    return WithoutTemplateArgs(WithoutNumberSuffix(d == shortNames.end() ? nmName : d->second));
  }
  // nm's symbol of that plain name at the address, of a data or code kind.
  const NmSymbol* Find(uint64_t addr, const std::string& plain, bool data) const
  {
    auto range = byAddr.equal_range(addr);
    for (auto i = range.first; i != range.second; ++i)
      if (IsDataKind(i->second.kind) == data && Plain(i->second.name) == plain)
        return &i->second;
    return nullptr;
  }
};

TEST(SymQueriesOnFirmware, GlobalsAgreeWithNm)
{
  TARSUS_REQUIRE_FIRMWARE();
  for (const FirmwareVariant& v : Variants()) {
    SCOPED_TRACE(v.name);
    LoadedVariant store(v);
    ASSERT_TRUE(store.Ok());
    const NmIndex nm(v.Elf());
    int checked = 0;
    for (ELF_SYM_HANDLE h : ElfApi::GetGlobalVars()) {
      const I64 address = ElfApi::GetSymAddr(h);
      if (address < 0)
        continue;  // a declaration, or kept in no memory
      const std::string name = ElfApi::GetSymName(h, 0).toStdString();
      const NmSymbol* ref = nm.Find(static_cast<uint64_t>(address), name, true);
      if (!ref)
        continue;  // libc's objects without a symbol of their own
      ++checked;
      if (ref->hasSize) {
        EXPECT_EQ(ElfApi::GetSymSize(h), ref->size) << name;
      }
    }
    EXPECT_GT(checked, v.Has("cxx") ? 40 : 30);
    // The firmware's own globals are all found, by name, at nm's address.
    for (const auto& [addr, s] : nm.byAddr) {
      const std::string plain = nm.Plain(s.name);
      if (!IsDataKind(s.kind) || plain.rfind("g_", 0) != 0)
        continue;
      const ELF_SYM_HANDLE h = FindNamed(QString::fromStdString(plain));
      ASSERT_NE(h, 0u) << plain;
      EXPECT_EQ(ElfApi::GetSymAddr(h), static_cast<I64>(addr)) << plain;
    }
  }
}

TEST(SymQueriesOnFirmware, FunctionsAgreeWithNm)
{
  TARSUS_REQUIRE_FIRMWARE();
  for (const FirmwareVariant& v : Variants()) {
    SCOPED_TRACE(v.name);
    LoadedVariant store(v);
    ASSERT_TRUE(store.Ok());
    const NmIndex nm(v.Elf());
    int dwarf = 0;
    for (ELF_SYM_HANDLE f : ElfApi::GetFunctions()) {
      const CAddrRange r = ElfApi::GetSymAddrRange(f);
      if (r.size == 0 && !ElfApi::GetInlineExpansions(f).isEmpty())
        continue;  // known only by its inline expansions
      std::string name = WithoutTemplateArgs(ElfApi::GetSymName(f, 0).toStdString());
      if (ElfApi::IsElfSymbol(f))
        name = nm.Plain(name);
      else
        ++dwarf;
      // A secure entry function's code is named "__acle_se_" + its name;
      // its own name belongs to its veneer.
      const NmSymbol* ref = nm.Find(r.start, name, false);
      if (!ref)
        ref = nm.Find(r.start, "__acle_se_" + name, false);
      ASSERT_TRUE(ref) << name << " at " << r.start;
      if (ref->hasSize) {
        EXPECT_EQ(r.size, ref->size) << name;
      }
      EXPECT_EQ(ElfApi::GetSymAddr(f), static_cast<I64>(r.start)) << name;
    }
    EXPECT_GT(dwarf, 10);
  }
}

// gdb's lists of functions and variables: "File demo/types.c:" and then
// "66:\tvolatile uint32_t g_tick;" lines, by file name and line.
std::multimap<std::string, std::string> GdbDeclarations(const std::string& elf)
{
  std::multimap<std::string, std::string> decls;
  std::string file;
  const Regex entry(R"(^(\d+):\s+(.*)$)");
  for (const std::string& line : TextLines(GdbBatch(elf, {"info functions", "info variables"}))) {
    RegexMatch m;
    if (line.rfind("File ", 0) == 0)
      file = QFileInfo(QString::fromStdString(line.substr(5, line.size() - 6))).fileName().toStdString();
    else if (line.rfind("Non-debugging", 0) == 0)
      file.clear();
    else if (!file.empty() && entry.Match(line, &m))
      decls.emplace(file + ":" + m[1].str(), m[2].str());
  }
  return decls;
}

TEST(SymQueriesOnFirmware, DeclarationPlacesAgreeWithGdb)
{
  TARSUS_REQUIRE_FIRMWARE();
  for (const FirmwareVariant& v : Variants()) {
    SCOPED_TRACE(v.name);
    LoadedVariant store(v);
    ASSERT_TRUE(store.Ok());
    const std::multimap<std::string, std::string> gdb = GdbDeclarations(v.Elf());
    ELF_SYM_LIST symbols;
    for (ELF_SYM_HANDLE h : ElfApi::GetGlobalVars())
      if (ElfApi::GetSymAddr(h) >= 0)
        symbols.append(h);
    for (ELF_SYM_HANDLE f : ElfApi::GetFunctions())
      if (!ElfApi::IsElfSymbol(f))
        symbols.append(f);
    int checked = 0;
    for (ELF_SYM_HANDLE h : symbols) {
      const CSrcLoc decl = ElfApi::GetDeclSrcLoc(h);
      const QString path = ElfApi::GetSrcFilePath(decl.file);
      if (!path.startsWith(QString::fromStdString(SourceDir())))
        continue;  // libc and start-up code that gdb lists without lines
      // gdb leaves out static locals, assembler functions and functions
      // that were only inlined; where it lists the name, it lists our place.
      const std::string name = WithoutTemplateArgs(ElfApi::GetSymName(h, 0).toStdString());
      // A function's name is followed by its parameters, a variable's by
      // its dimensions, its initial value or the end of the declaration.
      const Regex word("\\b" + name + (ElfApi::IsFunction(h) ? "\\(" : "( =|\\[|;)"));
      std::set<std::string> places;
      for (const auto& [place, text] : gdb)
        if (word.Search(WithoutTemplateArgs(text)))
          places.insert(place);
      if (places.empty())
        continue;
      const std::string key = QFileInfo(path).fileName().toStdString() + ":" + std::to_string(decl.line);
      EXPECT_TRUE(places.count(key)) << name << " declared at " << key << ", gdb: " << *places.begin();
      ++checked;
    }
    EXPECT_GT(checked, 30);
  }
}

// Member sizes of gdb's "ptype/o" layout: "/*      2      |       2 */    int16_t y;".
std::map<std::string, unsigned> GdbMemberSizes(const std::string& layout)
{
  std::map<std::string, unsigned> sizes;
  const Regex member(R"(^/\*\s+[\d:]+\s+\|\s+(\d+) \*/\s{4}(\S.*?)(\w+)(\[\d+\])*( : \d+)?;$)");
  for (const std::string& line : TextLines(layout)) {
    RegexMatch m;
    if (member.Match(line, &m))
      sizes[m[3].str()] = static_cast<unsigned>(std::stoul(m[1].str()));
  }
  return sizes;
}

TEST(SymQueriesOnFirmware, TypeAndMemberSizesAgreeWithGdb)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::vector<std::pair<QString, std::string>> types = {
      {"point", "struct point"}, {"flags", "struct flags"}, {"word_view", "union word_view"},
      {"node", "struct node"},   {"record", "struct record"}, {"record_t", "record_t"},
      {"word_t", "word_t"},      {"binop_t", "binop_t"},     {"color", "enum color"},
      {"state_t", "state_t"}};
  for (const FirmwareVariant& v : Variants()) {
    SCOPED_TRACE(v.name);
    LoadedVariant store(v);
    ASSERT_TRUE(store.Ok());
    std::vector<std::string> commands;
    for (const auto& t : types) {
      commands.push_back("echo @@\\n");
      commands.push_back("print sizeof(" + t.second + ")");
      commands.push_back("ptype/o " + t.second);
    }
    std::vector<std::string> answers;
    for (const std::string& line : TextLines(GdbBatch(v.Elf(), commands))) {
      if (line == "@@")
        answers.emplace_back();
      else if (!answers.empty())
        answers.back() += line + "\n";
    }
    ASSERT_EQ(answers.size(), types.size());
    for (size_t i = 0; i < types.size(); ++i) {
      const ELF_SYM_HANDLE t = FindNamed(types[i].first);
      ASSERT_NE(t, 0u) << types[i].second;
      RegexMatch m;
      ASSERT_TRUE(Regex(R"(\$\d+ = (\d+))").Search(answers[i], &m)) << answers[i];
      EXPECT_EQ(ElfApi::GetSymSize(t), std::stoul(m[1].str())) << types[i].second;
      // Named members of a structure or union, in the store's member order.
      const std::map<std::string, unsigned> gdbSizes = GdbMemberSizes(answers[i]);
      const ELF_SYM_HANDLE type = ElfApi::GetTypeSym(t, true);
      int members = 0;
      for (U32 n = 0; ELF_SYM_HANDLE member = ElfApi::GetMember(type, n); ++n) {
        const std::string name = ElfApi::GetSymName(member, 0).toStdString();
        if (name.empty() || !gdbSizes.count(name) || ElfApi::GetSymTag(member) != 13)
          continue;
        ++members;
        EXPECT_EQ(ElfApi::GetSymSize(member), gdbSizes.at(name)) << types[i].second << "." << name;
        EXPECT_EQ(ElfApi::GetMemberIndex(type, QString::fromStdString(name)), static_cast<I32>(n));
      }
      if (types[i].second.rfind("struct record", 0) == 0) {
        EXPECT_GE(members, 6);  // gdb expands the members of structure and union types
      }
    }
  }
}

// The store's own rules: scope prefixes (mode 1 always, mode 2 when the
// name is ambiguous), tags, sizes (a function's is its return type's, else
// its code's) and type names.
struct Expected {
  const char* feature;  // the variant must have it, or not with "!" ("" for every variant)
  bool type;            // the name is a type's
  const char* name;
  const char* query;    // "name0", "name1", "name2", "tag", "size", "type"
  const char* text;
};

const Expected kExpected[] = {
    {"", false, "g_tick", "name0", "g_tick"},
    {"", false, "g_tick", "name1", "types.c::g_tick"},
    {"", false, "g_tick", "name2", "g_tick"},
    {"", false, "g_tick", "tag", "52"},
    {"", false, "g_tick", "size", "4"},
    {"", false, "calls", "name1", "calltree.c::count_calls::calls"},
    {"", false, "main", "name1", "main.c::main"},
    {"", false, "main", "name2", "main"},
    {"", false, "main", "tag", "46"},
    {"", false, "main", "size", "4"},
    {"", false, "g_matrix", "type", "short[3][4]"},
    {"", false, "g_matrix", "size", "24"},
    {"", false, "g_pint", "type", "int*"},
    {"", false, "g_ppint", "type", "int**"},
    {"", false, "g_greeting", "type", "const char*"},
    {"", false, "g_ops", "type", "int(int, int)*[4]"},
    {"", false, "g_record", "type", "struct record"},
    {"", true, "point", "tag", "19"},
    {"!type-units", true, "point", "name1", "types.c::point"},  // a structure is no scope
    {"type-units", true, "point", "name1", "point"},             // a type unit names no file
    {"cxx", false, "g_rect", "name1", "shapes.cpp::g_rect"},
    {"cxx", false, "g_rect", "type", "class Rect"},
    {"cxx", false, "geo", "tag", "57"},
    {"cxx", false, "geo", "name1", "geo"},  // a namespace in a unit has no prefix
    {"cxx", true, "Rect", "name1", "geo::Rect"},
    {"cxx", true, "Rect", "tag", "2"},
    {"cxx", false, "cxx_demo", "name1", "shapes.cpp::cxx_demo"},
    {"type-units", false, "instances", "name0", "instances"},
    {"type-units", false, "g_shadow", "name2", "g_shadow"},
};

QString Answer(ELF_SYM_HANDLE h, const std::string& query)
{
  if (query.rfind("name", 0) == 0)
    return ElfApi::GetSymName(h, query[4] - '0');
  if (query == "tag")
    return QString::number(ElfApi::GetSymTag(h));
  if (query == "size")
    return QString::number(ElfApi::GetSymSize(h));
  return ElfApi::GetTypeName(h);
}

TEST(SymQueriesOnFirmware, ExpectedTexts)
{
  TARSUS_REQUIRE_FIRMWARE();
  for (const FirmwareVariant& v : Variants()) {
    SCOPED_TRACE(v.name);
    LoadedVariant store(v);
    ASSERT_TRUE(store.Ok());
    for (const Expected& e : kExpected) {
      const bool without = *e.feature == '!';
      if (*e.feature && v.Has(e.feature + without) == without)
        continue;
      const ELF_SYM_HANDLE h =
          e.type ? ElfApi::FindSymsByName(e.name, false, false, true, false, false).value(0) : FindNamed(e.name);
      ASSERT_NE(h, 0u) << e.name;
      EXPECT_EQ(Answer(h, e.query).toStdString(), e.text) << e.name << " " << e.query;
    }
  }
}

// Member functions carry their class's scope, not their own declaration's.
TEST(SymQueriesOnFirmware, MemberFunctionsAndAmbiguousNames)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* v = FindFirmware("demo_O0_d5");
  ASSERT_TRUE(v);
  LoadedVariant store(*v);
  std::set<std::string> areas, mixes;
  for (ELF_SYM_HANDLE h : ElfApi::FindSymsByName("area", true, false, false, false, false)) {
    areas.insert(ElfApi::GetSymName(h, 1).toStdString());
    EXPECT_EQ(ElfApi::GetSymName(h, 2), ElfApi::GetSymName(h, 1));  // two functions of that name
    EXPECT_FALSE(ElfApi::IsLocal(h));
    EXPECT_EQ(ElfApi::GetSymAccess(h), 1u);  // public
  }
  EXPECT_EQ(areas, (std::set<std::string>{"geo::Rect::area", "geo::Shape::area"}));
  // A static function that two units define: each qualified by its file.
  for (ELF_SYM_HANDLE h : ElfApi::FindSymsByName("mix32", true, false, false, false, false))
    mixes.insert(ElfApi::GetSymName(h, 2).toStdString());
  EXPECT_EQ(mixes, (std::set<std::string>{"calltree.c::mix32", "types.c::mix32"}));
  const ELF_SYM_HANDLE rect = ElfApi::FindSymsByName("Rect", false, false, true, false, false).value(0);
  EXPECT_EQ(ElfApi::GetBaseClassNames(rect).toStdString(), "class Shape");
  EXPECT_EQ(ElfApi::GetBaseClassNames(ElfApi::FindSymsByName("Shape", false, false, true, false, false).value(0)), "");
  EXPECT_EQ(ElfApi::GetMemberIndex(rect, "no_such_member"), -1);
  const ElfApi::BaseMemberIndex inherited = ElfApi::GetBaseMemberIndex(rect, "id_");
  EXPECT_EQ(inherited.base, 0);
  EXPECT_GE(inherited.member, 0);
  // The constructor's definition, its abstract instance and its declaration name one scope.
  for (ELF_SYM_HANDLE h : ElfApi::FindSymsByName("Rect", true, false, false, false, false))
    EXPECT_EQ(ElfApi::GetSymName(h, 1), "geo::Rect::Rect");
}

}  // namespace
}  // namespace tarsus::test

namespace tarsus::test {
namespace {

TEST(SymQueriesOnFirmware, ProgramAndSymbolDetails)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* v = FindFirmware("demo_O0_d5");
  ASSERT_TRUE(v);
  LoadedVariant store(*v);
  // The program: entry (Thumb bit cleared), lowest load address, main.
  EXPECT_EQ(ElfApi::GetEntryPoint(), static_cast<I64>(ReadelfEntry(v->Elf()) & ~1ull));
  uint64_t lowest = ~0ull;
  for (const RefSegment& s : ReadelfSegments(v->Elf()))
    if (s.type == "LOAD" && s.filesz != 0)
      lowest = std::min(lowest, s.paddr);
  EXPECT_EQ(ElfApi::GetProgramBaseAddr(), static_cast<I64>(lowest));
  EXPECT_EQ(ElfApi::GetMainFunc(), FindFunction("main"));
  EXPECT_EQ(ElfApi::GetMainFuncAddr(), ElfApi::GetSymAddrRange(FindFunction("main")).start);
  // Display names: qualified where ambiguous, 0 handles left out.
  const ELF_SYM_LIST mixes = ElfApi::FindSymsByName("mix32", true, false, false, false, false);
  const QStringList names = ElfApi::GetSymNames({FindFunction("main"), 0, mixes.value(0)});
  ASSERT_EQ(names.size(), 2);
  EXPECT_EQ(names[0], "main");
  EXPECT_TRUE(names[1].endsWith(".c::mix32")) << names[1].toStdString();
  // Access of class members, and its text.
  const ELF_SYM_HANDLE rect = ElfApi::FindSymsByName("Rect", false, false, true, false, false).value(0);
  const ELF_SYM_HANDLE shape = ElfApi::FindSymsByName("Shape", false, false, true, false, false).value(0);
  const ELF_SYM_HANDLE width = ElfApi::GetMember(rect, static_cast<U32>(ElfApi::GetMemberIndex(rect, "w_")));
  const ELF_SYM_HANDLE id = ElfApi::GetMember(shape, static_cast<U32>(ElfApi::GetMemberIndex(shape, "id_")));
  EXPECT_EQ(ElfApi::GetAccessText(static_cast<int>(ElfApi::GetSymAccess(width))), "private");
  EXPECT_EQ(ElfApi::GetAccessText(static_cast<int>(ElfApi::GetSymAccess(id))), "protected");
  EXPECT_EQ(ElfApi::GetAccessText(0), "");
  EXPECT_EQ(ElfApi::GetSymAccess(FindNamed("g_tick")), 0u);
  // Types: sign, arrays, the file of a symbol.
  EXPECT_TRUE(ElfApi::IsSignedType(FindNamed("g_int")));
  EXPECT_FALSE(ElfApi::IsSignedType(FindNamed("g_uint")));
  const ELF_ARRAY_INFO cube = ElfApi::GetArrayInfo(ElfApi::GetTypeSym(FindNamed("g_cube"), true));
  EXPECT_EQ(cube.dimensionCount, 3u);
  EXPECT_EQ(cube.elementCount, 24u);
  EXPECT_EQ(ElfApi::GetSymFileName(FindNamed("g_tick")), "types.c");
  EXPECT_EQ(ElfApi::GetSymFileName(FindFunction("main")), "main.c");
  // A global's data location is kept; the address comes from it.
  const ELF_SYM_HANDLE tick = FindNamed("g_tick");
  const ELF_SYM_LOC loc = ElfApi::GetSymLoc(tick, 0);
  ASSERT_EQ(loc.count, 1u);
  EXPECT_EQ(loc.pieces[0].kind, ELF_LOC_MEM);
  EXPECT_EQ(ElfApi::GetSymAddr(tick), loc.pieces[0].address);
  {
    SymbolStoreLocker lock;
    EXPECT_TRUE(ElfApi::Store.SymLocCache.contains(tick));
  }
  EXPECT_EQ(ElfApi::GetSymLoc(0, 0).count, 0u);
  EXPECT_EQ(ElfApi::GetSymTag(0), 65535u);
  EXPECT_EQ(ElfApi::GetSymAddr(0), -1);
}

}  // namespace
}  // namespace tarsus::test
