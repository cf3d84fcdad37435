@ Hand-written code with a literal pool and a data object inside .text.
  .syntax unified
  .thumb

  .section .text.codedata, "ax", %progbits

  .global asm_checksum
  .type asm_checksum, %function
  .thumb_func
asm_checksum:
#ifdef DEMO_ASM_CFI
  .cfi_sections .debug_frame
  .cfi_startproc                @ a frame a debugger can unwind: a call, not a jump
#endif
  ldr r1, =code_table           @ address from the literal pool
  ldr r0, =0x12345678           @ constant from the literal pool
  movs r2, #4
1:
#if __ARM_ARCH_ISA_THUMB == 1
  ldr r3, [r1]                  @ ARMv6-M has no post-indexed load
  adds r1, r1, #4
#else
  ldr r3, [r1], #4
#endif
  adds r0, r0, r3
  subs r2, r2, #1
  bne 1b
  bx lr
#ifdef DEMO_ASM_CFI
  .cfi_endproc
#endif
  .pool
  .size asm_checksum, . - asm_checksum

  .align 2
  .global code_table
  .type code_table, %object
code_table:
  .word 0x00000001, 0x00000010, 0x00000100, 0x00001000
  .size code_table, . - code_table
