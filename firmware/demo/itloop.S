@ A loop with a known IT-block outcome, for the probe's statistics: in
@ it_loop(n) the block's condition holds on even passes only, so over
@ 100 passes each of its two instructions fails its condition 50 times,
@ and the closing branch is not taken once.
  .syntax unified
  .thumb

  .section .text.itloop, "ax", %progbits

  .global it_loop
  .type it_loop, %function
  .thumb_func
it_loop:
  movs r1, #0                   @ even passes
  mov r12, r1                   @ odd passes
  movs r2, #0                   @ pass
1:
  lsls r3, r2, #31              @ Z on even passes
  ite eq
  addeq r1, r1, #1              @ 16-bit
  addne r12, r12, #1            @ 32-bit
  adds r2, r2, #1
  cmp r2, r0
  bne 1b
  ldr r3, =g_it_even
  str r1, [r3]
  ldr r3, =g_it_odd
  mov r0, r12
  str r0, [r3]
  bx lr
  .pool
  .size it_loop, . - it_loop
