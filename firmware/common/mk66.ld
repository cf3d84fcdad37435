/* Memory map of the demo device "MK66FN2M0XXX18": 2 MB flash at 0,
   64 KB SRAM_L below 0x20000000 and 192 KB SRAM_U above it. */
ENTRY(Reset_Handler)

MEMORY
{
  FLASH  (rx)  : ORIGIN = 0x00000000, LENGTH = 2048K
  SRAM_L (rwx) : ORIGIN = 0x1FFF0000, LENGTH = 64K
  SRAM_U (rwx) : ORIGIN = 0x20000000, LENGTH = 192K
}

INCLUDE sections.ld
