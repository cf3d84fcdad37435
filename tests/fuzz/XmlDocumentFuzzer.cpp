// Register descriptions and settings texts are outside input: any bytes must
// parse or give an empty document, and the searches must work on the result.
#include "core/XmlDocument.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  CXmlDocument doc;
  doc.Parse(reinterpret_cast<const char*>(data), int(size));
  const CXmlNode top = doc.GetDocumentNode();
  const char* const names[] = {"peripheral", "register", "name", "a", nullptr};
  for (const char* name : names) {
    const CXmlNode found = top.FindNode(name, name && name[0] == 'a');
    found.GetValueU64(0);
    found.GetChildCount();
    found.GetAttribute("derivedFrom");
  }
  int children = 0;
  for (CXmlNode n = top.GetFirstChild(); !n.IsNull(); n = n.GetNextSibling())
    ++children;
  if (children != top.GetChildCount())
    std::abort();
  return 0;
}
