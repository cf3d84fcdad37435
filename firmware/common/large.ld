/* A roomy memory map for the large synthetic benchmark program. */
ENTRY(Reset_Handler)

MEMORY
{
  FLASH  (rx)  : ORIGIN = 0x00000000, LENGTH = 16384K
  SRAM_L (rwx) : ORIGIN = 0x1FFF0000, LENGTH = 64K
  SRAM_U (rwx) : ORIGIN = 0x20000000, LENGTH = 1024K
}

INCLUDE sections.ld
