// Memory-map files come from other tools: the reader must take any bytes
// without a crash, and give either a tree or a reason.
#include "core/XmlReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
size_t CountNodes(const XmlNode* node)
{
  size_t count = 0;
  // Iterative, like the reader: fuzzed files nest deeply.
  while (node) {
    ++count;
    for (const XmlAttribute* a = node->firstAttribute; a; a = a->next) {
      if (std::strlen(a->name) != a->nameLength || std::strlen(a->value) != a->valueLength)
        std::abort();
    }
    if (node->firstChild) {
      node = node->firstChild;
      continue;
    }
    while (node && !node->next)
      node = node->parent;
    if (node)
      node = node->next;
  }
  return count;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  XmlDocument doc{nullptr, 0, nullptr};
  XmlNode* root = ParseXmlElements(&doc, text.c_str());
  if (!root && !doc.error)
    std::abort();
  if (root && (doc.error || CountNodes(root) == 0))
    std::abort();
  FreeXmlTree(root);
  return 0;
}
