/* Pends PendSV with SP 4 bytes off an 8-byte boundary; the exception is
   taken at the ISB, inside this frame. */
  .syntax unified
  .thumb
  .cfi_sections .debug_frame
  .text
  .global pend_misaligned
  .type pend_misaligned, %function
  .thumb_func
pend_misaligned:
  .cfi_startproc
  push {r4, lr}
  .cfi_def_cfa_offset 8
  .cfi_offset r4, -8
  .cfi_offset lr, -4
  sub sp, sp, #4
  .cfi_def_cfa_offset 12
  ldr r0, =0xE000ED04
  ldr r1, =0x10000000
  str r1, [r0]
  dsb
  isb
  add sp, sp, #4
  .cfi_def_cfa_offset 8
  pop {r4, pc}
  .cfi_endproc
  .size pend_misaligned, .-pend_misaligned
  .pool
