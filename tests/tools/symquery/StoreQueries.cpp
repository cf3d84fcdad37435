// addr2line   addresses (hex) from standard input; per address the function
//             or inline expansion at it ("??" when none) and PATH:LINE of its
//             source location ("??:0"), as arm-none-eabi-addr2line -f prints
// infoline FILE:LINE   0xADDR per code address of the line
// find NAME   KIND TAG 0xADDR SIZE NAME per symbol of that name: KIND "dwarf"
//             with the entry's tag or "elf" with the symbol type; "-" for no address
// parse-location TEXT  0xSTART 0xSIZE KIND of the location text
// symbol NAME [DEPTH]  a symbol value's tree: see ValueQueries.cpp
// load        the load's step lines (the Qt debug stream of the "debug" option)
// Each loads the file first, as the program does. The program's messages of
// the console (the engine's numbered errors among them) go to standard error.
#include "tests/tools/symquery/StoreQueries.h"

#include "tests/tools/symquery/ValueQueries.h"

#include "core/CmdLineOptions.h"
#include "core/MessageOutput.h"
#include "symbols/store/ElfApi.h"

#include <QColor>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

void ToStandardError(const QString& text, const QColor&, quint8)
{
  std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

const ConsoleOutput kConsole = {ToStandardError, ToStandardError, [] { return QRgb(0xFFFF0000); }};

void Addr2line()
{
  std::string text;
  while (std::cin >> text) {
    const U32 address = static_cast<U32>(std::strtoul(text.c_str(), nullptr, 16));
    const QString function = ElfApi::GetSymName(ElfApi::GetFuncAtAddr(address, false), 0);
    const CSrcLoc loc = ElfApi::GetSrcLoc(address);
    const QString path = ElfApi::GetSrcFilePath(loc.file);
    std::printf("%s\n", function.isEmpty() ? "??" : function.toUtf8().constData());
    if (!loc.IsUsable() || path.isEmpty())
      std::printf("??:0\n");
    else
      std::printf("%s:%u\n", path.toUtf8().constData(), loc.line);
  }
}

void InfoLine(const std::string& text)
{
  for (U32 a : ElfApi::GetAddrsOfSrcLoc(CSrcLoc::FromFileLineText(QString::fromStdString(text))))
    std::printf("0x%x\n", a);
}

void Find(const std::string& name)
{
  for (ELF_SYM_HANDLE h : ElfApi::FindSymsByName(QString::fromStdString(name), true, false, true, true, true)) {
    const I64 address = ElfApi::GetSymAddr(h);
    const std::string where = address < 0 ? "-" : "0x" + QString::number(address, 16).toStdString();
    std::printf("%s %u %s %u %s\n", ElfApi::IsElfSymbol(h) ? "elf" : "dwarf", ElfApi::GetSymTag(h), where.c_str(),
                ElfApi::GetSymSize(h), ElfApi::GetSymName(h, 1).toUtf8().constData());
  }
}

void ParseLocation(const std::string& text)
{
  int kind = 0;
  const CAddrRange r = ElfApi::ParseLocation(QString::fromStdString(text), &kind);
  std::printf("0x%x 0x%x %d\n", r.start, r.size, kind);
}

}  // namespace

bool IsStoreQuery(const std::string& query, const std::vector<std::string>& args)
{
  if (query == "addr2line" || query == "load")
    return args.empty();
  if (IsSymbolQuery(query, args))
    return true;
  return (query == "infoline" || query == "find" || query == "parse-location") && args.size() == 1;
}

int LoadStore(const std::string& path, bool debug)
{
  SetConsoleOutput(&kConsole);
  qInstallMessageHandler(QtMsgHandler);
  g_CmdLineOptions.debug = debug;
  return ElfApi::Load(QString::fromStdString(path)) == 0 ? 0 : 1;
}

int AnswerStoreQuery(const std::string& query, const std::vector<std::string>& args)
{
  if (query == "addr2line")
    Addr2line();
  else if (query == "infoline")
    InfoLine(args[0]);
  else if (query == "find")
    Find(args[0]);
  else if (query == "parse-location")
    ParseLocation(args[0]);
  else if (IsSymbolQuery(query, args))
    return RunSymbolQuery(args);
  return 0;
}

int RunStoreQuery(const std::string& path, const std::string& query, const std::vector<std::string>& args)
{
  if (LoadStore(path, query == "load") != 0)
    return 1;
  const int status = AnswerStoreQuery(query, args);
  ElfApi::Close();
  return status;
}
