/*
 * Holds constant tables of devices, their memory regions and the traits of their cores, with the
 * functions that look them up. A device is known by its index in kDevices: FindDevice turns a name
 * into that index, DeviceAt turns the index into the record, and the record's core leads through
 * TraitsOf to a row of kCores. The results point into static tables, so they stay valid and nobody
 * frees them.
 */
#include "probe/DeviceDatabase.h"

#include "probe/include/Kestrel.h"

#include <strings.h>
#include <unicorn/unicorn.h>

#include <iterator>

namespace kestrel {

namespace {

// An array cannot be empty, so the placeholder device points at this dummy and gives its region
// count as 0.
constexpr RegionDesc kNone[] = {{"none", 0, 0, RegionKind::Ram}};

// The two SRAM blocks touch at 0x20000000, so the device record can report them as one RAM of
// 0x40000 bytes from 0x1FFF0000.
constexpr RegionDesc kMK66[] = {
  {"FLASH", 0x00000000, 0x200000, RegionKind::Flash},
  {"SRAM_L", 0x1FFF0000, 0x10000, RegionKind::Ram},
  {"SRAM_U", 0x20000000, 0x30000, RegionKind::Ram},
  {"PERIPHERALS", 0x40000000, 0x100000, RegionKind::Peripheral},
};

// The boot address of this device is 0, so its vector table is read through the alias, while the
// record reports the flash at 0x08000000. The record's RAM is SRAM alone, without CCMRAM.
constexpr RegionDesc kSTM32F407[] = {
  {"FLASH", 0x08000000, 0x100000, RegionKind::Flash},
  {"FLASH_BOOT_ALIAS", 0x00000000, 0x100000, RegionKind::FlashAlias},
  {"CCMRAM", 0x10000000, 0x10000, RegionKind::Ram},
  {"SRAM", 0x20000000, 0x20000, RegionKind::Ram},
  {"APB_AHB1", 0x40000000, 0x80000, RegionKind::Peripheral},
  {"AHB2", 0x50000000, 0x40000, RegionKind::Peripheral},
};

// SRAM_L ends where SRAM_U begins: 0x1000 and 0x3000 bytes make up the 0x4000 in the device
// record.
constexpr RegionDesc kMKL25[] = {
  {"FLASH", 0x00000000, 0x20000, RegionKind::Flash},
  {"SRAM_L", 0x1FFFF000, 0x1000, RegionKind::Ram},
  {"SRAM_U", 0x20000000, 0x3000, RegionKind::Ram},
  {"PERIPHERALS", 0x40000000, 0x100000, RegionKind::Peripheral},
};

constexpr RegionDesc kNRF5340[] = {
  {"FLASH", 0x00000000, 0x100000, RegionKind::Flash},
  {"RAM", 0x20000000, 0x80000, RegionKind::Ram},
  {"PERIPHERALS_NS", 0x40000000, 0x100000, RegionKind::Peripheral},
  {"PERIPHERALS_S", 0x50000000, 0x100000, RegionKind::Peripheral},
};

// The RAM blocks lie apart, so the device record reports only the first, 0x8000 bytes at
// 0x10000000.
constexpr RegionDesc kLPC1768[] = {
  {"FLASH", 0x00000000, 0x80000, RegionKind::Flash},
  {"SRAM", 0x10000000, 0x8000, RegionKind::Ram},
  {"AHB_SRAM", 0x2007C000, 0x8000, RegionKind::Ram},
  {"GPIO", 0x2009C000, 0x4000, RegionKind::Peripheral},
  {"APB", 0x40000000, 0x100000, RegionKind::Peripheral},
  {"AHB", 0x50000000, 0x200000, RegionKind::Peripheral},
};

// RAM lies at address 0 here, so the boot address is 0x00200000, where the flash alias begins.
constexpr RegionDesc kSTM32F746[] = {
  {"ITCM_RAM", 0x00000000, 0x4000, RegionKind::Ram},
  {"FLASH_ITCM", 0x00200000, 0x100000, RegionKind::FlashAlias},
  {"FLASH", 0x08000000, 0x100000, RegionKind::Flash},
  {"DTCM_SRAM", 0x20000000, 0x50000, RegionKind::Ram},
  {"APB_AHB1", 0x40000000, 0x80000, RegionKind::Peripheral},
  {"AHB2", 0x50000000, 0x80000, RegionKind::Peripheral},
};

// The memory map of QEMU's "mps2-an386" machine.
constexpr RegionDesc kMPS2AN386[] = {
  {"ZBT_SSRAM1", 0x00000000, 0x400000, RegionKind::Flash},
  {"ZBT_SSRAM23", 0x20000000, 0x400000, RegionKind::Ram},
  {"PERIPHERALS", 0x40000000, 0x100000, RegionKind::Peripheral},
};

// Takes the array by reference, so the length comes from its type and a mere pointer would not
// compile.
template <size_t N>
constexpr int Count(const RegionDesc (&)[N])
{
  return static_cast<int>(N);
}

// The position of a row is the device's index, so a row put in the middle renumbers those after
// it. The initialisers follow the field order of DeviceDesc, and the region count must belong to
// the table named before it.
const DeviceDesc kDevices[] = {
  {"Unspecified", "", CoreModel::M0, false, 0, 0, 0, 0, 0, 0, 0, 0, kNone, 0},
  {"MK66FN2M0XXX18", "NXP", CoreModel::M4, true, 180000000, 0x00000000, 100, 4,
   0x00000000, 0x200000, 0x1FFF0000, 0x40000, kMK66, Count(kMK66)},
  {"STM32F407VG", "ST", CoreModel::M4, true, 168000000, 0x00000000, 82, 4,
   0x08000000, 0x100000, 0x20000000, 0x20000, kSTM32F407, Count(kSTM32F407)},
  {"MKL25Z128xxx4", "NXP", CoreModel::M0Plus, false, 48000000, 0x00000000, 32, 2,
   0x00000000, 0x20000, 0x1FFFF000, 0x4000, kMKL25, Count(kMKL25)},
  {"nRF5340_xxAA_APP", "Nordic Semi", CoreModel::M33, true, 128000000, 0x00000000, 69, 3,
   0x00000000, 0x100000, 0x20000000, 0x80000, kNRF5340, Count(kNRF5340)},
  {"LPC1768", "NXP", CoreModel::M3, false, 100000000, 0x00000000, 35, 5,
   0x00000000, 0x80000, 0x10000000, 0x8000, kLPC1768, Count(kLPC1768)},
  {"STM32F746NG", "ST", CoreModel::M7, true, 216000000, 0x00200000, 98, 4,
   0x08000000, 0x100000, 0x20000000, 0x50000, kSTM32F746, Count(kSTM32F746)},
  {"MPS2-AN386", "ARM", CoreModel::M4, true, 25000000, 0x00000000, 32, 3,
   0x00000000, 0x400000, 0x20000000, 0x400000, kMPS2AN386, Count(kMPS2AN386)},
  // A board name with blanks, as settings texts must carry them.
  {"MK66 Demo Board", "NXP", CoreModel::M4, true, 180000000, 0x00000000, 100, 4,
   0x00000000, 0x200000, 0x1FFF0000, 0x40000, kMK66, Count(kMK66)},
};

// One row for each CoreModel, in the order of the enumeration: TraitsOf uses the enumerator's
// value as the index.
const CoreTraits kCores[] = {
  {"Cortex-M0", KESTREL_CORE_CORTEX_M0, UC_CPU_ARM_CORTEX_M0, true, false, 4, 2, 0x410CC200},
  // Unicorn has no M0+: the M0 model runs the same instruction set.
  {"Cortex-M0+", KESTREL_CORE_CORTEX_M0PLUS, UC_CPU_ARM_CORTEX_M0, true, false, 4, 2, 0x410CC601},
  {"Cortex-M3", KESTREL_CORE_CORTEX_M3, UC_CPU_ARM_CORTEX_M3, false, false, 6, 4, 0x412FC231},
  {"Cortex-M4", KESTREL_CORE_CORTEX_M4, UC_CPU_ARM_CORTEX_M4, false, false, 6, 4, 0x410FC241},
  {"Cortex-M7", KESTREL_CORE_CORTEX_M7, UC_CPU_ARM_CORTEX_M7, false, false, 8, 4, 0x411FC270},
  {"Cortex-M33", KESTREL_CORE_CORTEX_M33, UC_CPU_ARM_CORTEX_M33, false, true, 8, 4, 0x410FD210},
};

}  // namespace

int DeviceCount()
{
  // Counts the placeholder too, so real devices run from 1 to the count less one.
  return static_cast<int>(std::size(kDevices));
}

const DeviceDesc* DeviceAt(int index)
{
  if (index < 0 || index >= DeviceCount())
    return nullptr;
  return &kDevices[index];
}

int FindDevice(const char* name)
{
  if (!name || !*name)
    return -1;
  // Starts at 1, so "Unspecified" is not found. Whole names are compared: "stm32f407vg" gives 2,
  // but "STM32F407" gives -1.
  for (int i = 1; i < DeviceCount(); ++i)
    if (strcasecmp(kDevices[i].name, name) == 0)
      return i;
  return -1;
}

const CoreTraits& TraitsOf(CoreModel core)
{
  // The index is not checked, so core must be one of the enumerators.
  return kCores[static_cast<int>(core)];
}

const char* CoreNameOf(uint32_t coreId)
{
  // Unlike TraitsOf this searches by value, so an identifier from outside may be passed and an
  // unknown one gives null.
  for (const CoreTraits& c : kCores)
    if (c.coreId == coreId)
      return c.name;
  return nullptr;
}

}  // namespace kestrel
