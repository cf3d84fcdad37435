/*
 * Serves the debug-information library with sections from a file image already in memory.
 * ELF_CreateObjAccess binds the file and the constant callback table into one record, and the
 * library hands the file back to each callback as an untyped object. The callbacks check it
 * against the file slots first, so the file must hold a slot before the library starts reading. An
 * object in no slot yields an error, a count of 0 or the default byte order and size.
 */
#include "symbols/elf/ElfObjectAccess.h"

#include "symbols/elf/ElfReloc.h"

#include <cstdlib>

namespace {

const int kNoSuchSection = 2;

ELF_FILE* FileOf(void* obj)
{
  return ElfValid(static_cast<ELF_FILE*>(obj));
}

// ELF_ObjGetSizes stands twice because one answer serves for both the length size and the pointer
// size.
const Dwarf_Obj_Access_Methods kMethods = {
  ELF_ObjGetSectionInfo, ELF_ObjGetByteOrder, ELF_ObjGetSizes, ELF_ObjGetSizes,
  ELF_ObjGetSectionCount, ELF_ObjLoadSection, nullptr,  // executables need no relocation
};

}  // namespace

int ELF_ObjGetSectionInfo(void* obj, Dwarf_Half index, Dwarf_Obj_Access_Section* info, int* error)
{
  ELF_FILE* file = FileOf(obj);
  const ELF_SECTION_HEADER* s = file ? ElfSection(file, index) : nullptr;
  if (!s || !info) {
    if (error)
      *error = kNoSuchSection;
    return DW_DLV_ERROR;
  }
  const char* name = ELF_GetSectionName(file, index);
  info->addr = ELF_GetSectionLoadAddr(file, index);
  info->type = s->sh_type;
  info->size = s->sh_size;
  // A section without a readable name gets an empty string, so the library never receives a null
  // name.
  info->name = name ? name : "";
  info->link = s->sh_link;
  info->info = s->sh_info;
  info->entrysize = s->sh_entsize;
  return DW_DLV_OK;
}

Dwarf_Endianness ELF_ObjGetByteOrder(void* obj)
{
  return ELF_GetByteOrder(FileOf(obj)) == 1 ? DW_OBJECT_MSB : DW_OBJECT_LSB;
}

Dwarf_Small ELF_ObjGetSizes(void* obj)
{
  return ELF_GetFileClass(FileOf(obj)) == 2 ? 8 : 4;
}

Dwarf_Unsigned ELF_ObjGetSectionCount(void* obj)
{
  return ELF_GetSectionCount(FileOf(obj));
}

int ELF_ObjLoadSection(void* obj, Dwarf_Half index, Dwarf_Small** data, int* error)
{
  ELF_FILE* file = FileOf(obj);
  // The library reads the image in place; it never changes it.
  const U8* bytes = file ? ElfSectionBytes(file, index) : nullptr;
  // The soundness test comes last because it reads the bytes. The image stays owned by the file.
  if (!bytes || !data || !ElfDebugSectionIsSound(file, index, bytes)) {
    if (error)
      *error = kNoSuchSection;
    return DW_DLV_ERROR;
  }
  *data = const_cast<Dwarf_Small*>(bytes);
  return DW_DLV_OK;
}

Dwarf_Obj_Access_Interface* ELF_CreateObjAccess(ELF_FILE* file)
{
  // Allocated with calloc, so it must be released with std::free and not with delete.
  auto* access = static_cast<Dwarf_Obj_Access_Interface*>(std::calloc(1, sizeof(Dwarf_Obj_Access_Interface)));
  if (access) {
    access->object = file;
    access->methods = &kMethods;
  }
  return access;
}

void ELF_FreeObjAccess(Dwarf_Obj_Access_Interface* access)
{
  std::free(access);
}
