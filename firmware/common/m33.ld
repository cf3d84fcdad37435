/* Memory map of the Cortex-M33 test variant (the demo device's map) with a
   place for the secure gateway veneers the linker makes for entry functions. */
ENTRY(Reset_Handler)

MEMORY
{
  FLASH  (rx)  : ORIGIN = 0x00000000, LENGTH = 2048K
  SRAM_L (rwx) : ORIGIN = 0x1FFF0000, LENGTH = 64K
  SRAM_U (rwx) : ORIGIN = 0x20000000, LENGTH = 192K
}

INCLUDE sections.ld

SECTIONS
{
  .gnu.sgstubs : ALIGN(32)
  {
    *(.gnu.sgstubs*)
    . = ALIGN(32);
  } > FLASH
}
