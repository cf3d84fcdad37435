@ ARMv8-M instructions that C code rarely produces, each form once, loads
@ and addresses relative to the PC, and a semihosting request.
  .syntax unified
  .thumb
  .section .text.v8m_ops, "ax", %progbits

  .global v8m_system
  .type v8m_system, %function
  .thumb_func
v8m_system:
  sg
  mrs r0, msplim
  mrs r1, psplim
  mrs r2, msplim_ns
  mrs r3, psp_ns
  msr psplim_ns, r0
  msr control_ns, r1
  mrs r2, basepri_max
  msr apsr_nzcvq, r3
  msr apsr_g, r3
  msr apsr_nzcvqg, r3
  tt r0, r1
  ttt r2, r3
  tta r4, r5
  ttat r6, r7
  cmp r0, #0
  it ne
  blxnsne r1
  bxns lr
  .size v8m_system, . - v8m_system

  .global v8m_exclusive
  .type v8m_exclusive, %function
  .thumb_func
v8m_exclusive:
  lda r1, [r0]
  ldab r2, [r0]
  ldah r3, [r0]
  stl r1, [r0]
  stlb r2, [r0]
  stlh r3, [r0]
1:
  ldaex r1, [r0]
  ldaexb r2, [r0]
  ldaexh r3, [r0]
  stlex r12, r1, [r0]
  stlexb r12, r2, [r0]
  stlexh r12, r3, [r0]
  cmp r12, #0
  bne 1b
  bx lr
  .size v8m_exclusive, . - v8m_exclusive

  .global semihost_call
  .type semihost_call, %function
  .thumb_func
semihost_call:
  bkpt 0xab
  bx lr
  .size semihost_call, . - semihost_call

  .global pc_relative
  .type pc_relative, %function
  .thumb_func
pc_relative:
  adr r0, 2f
  adr.w r1, 2f
  adr.w r2, pc_relative
  ldrd r2, r3, 2f
  vldr s0, 2f
  vldr d1, 2f
  ldrh r1, 2f
  ldrsb.w r1, 2f
  bx lr
  .align 2
2:
  .word 0x3f800000, 0x12345678
  .size pc_relative, . - pc_relative
