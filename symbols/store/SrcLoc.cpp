/*
 * Hashes a path's lower-cased text into its file identifier, without consulting the store.
 */
#include "symbols/store/SrcLoc.h"

#include "core/StringHash.h"

U32 CSrcLoc::FileIdOfPath(const QString& path)
{
  return StringHash(path.toLower());
}
