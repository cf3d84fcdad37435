#include "tests/symbols/store/StoreTestSupport.h"

#include "tests/support/CrossTools.h"

namespace tarsus::test {

LoadedVariant::LoadedVariant(const FirmwareVariant& variant) : core_(std::make_unique<CoreStandIn>(variant))
{
  EXPECT_TRUE(core_->Ok()) << core_->Error();
  ok_ = ElfApi::Load(QString::fromStdString(variant.Elf())) == 0;
  EXPECT_TRUE(ok_) << variant.Elf();
}

// The stand-in gives back the core services it replaced as it goes.
LoadedVariant::~LoadedVariant()
{
  ElfApi::Close();
}

const std::vector<FirmwareVariant>& Variants()
{
  return FirmwareVariants();
}

ELF_SYM_HANDLE FindNamed(const QString& name, bool symbolTable)
{
  for (ELF_SYM_HANDLE h : ElfApi::FindSymsByName(name, true, false, true, symbolTable, false))
    if (ElfApi::GetSymName(h, 0) == name)
      return h;
  return 0;
}

ELF_SYM_HANDLE FindFunction(const QString& name)
{
  // The tag and size checks pass over matches without code of their own.
  for (ELF_SYM_HANDLE h : ElfApi::FindSymsByName(name, true, false, false, false, false))
    if (ElfApi::GetSymName(h, 0) == name && ElfApi::GetSymTag(h) == ElfApi::kTagSubprogram &&
        ElfApi::GetSymAddrRange(h).size != 0)
      return h;
  return 0;
}

std::string ShortFunctionName(const std::string& demangled)
{
  // Parameters end the name; template arguments stay part of it.
  std::string name = demangled;
  int depth = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<')
      ++depth;
    else if (name[i] == '>')
      --depth;
    else if (name[i] == '(' && depth == 0 && i > 0) {
      name.resize(i);
      break;
    }
  }
  depth = 0;
  // Scans backwards for the last "::" outside angle brackets: "geo::Map<a::b>::get" gives "get".
  // Stopping at 1 keeps name[i - 1] in range.
  for (size_t i = name.size(); i-- > 1;) {
    if (name[i] == '>')
      ++depth;
    else if (name[i] == '<')
      --depth;
    else if (depth == 0 && name[i] == ':' && name[i - 1] == ':')
      return name.substr(i + 1);
  }
  return name;
}

std::string WithoutTemplateArgs(const std::string& name)
{
  std::string out;
  int depth = 0;
  for (char c : name) {
    // Raised before the test and lowered after it, so both brackets go too: "Box<int>::get" gives
    // "Box::get".
    depth += c == '<';
    if (depth == 0)
      out += c;
    depth -= c == '>';
  }
  return out;
}

std::map<std::string, std::string> Demangled(const std::set<std::string>& names)
{
  std::vector<std::string> mangled;
  std::string input;
  for (const std::string& n : names)
    if (n.rfind("_Z", 0) == 0) {
      mangled.push_back(n);
      input += n + "\n";
    }
  std::map<std::string, std::string> out;
  if (mangled.empty())
    return out;
  const std::vector<std::string> lines = TextLines(RunCrossTool("c++filt", {}, input));
  // Output lines pair with the input names by position; names beyond a short output get no entry.
  for (size_t i = 0; i < mangled.size() && i < lines.size(); ++i)
    out[mangled[i]] = ShortFunctionName(lines[i]);
  return out;
}

std::string SourceDir()
{
  return TARSUS_SOURCE_DIR "/firmware/";
}

std::string PlaceText(const CSrcLoc& loc)
{
  if (!loc.IsUsable())
    return "??:0";
  return ElfApi::GetSrcFilePath(loc.file).toStdString() + ":" + std::to_string(loc.line);
}

}  // namespace tarsus::test
