/* The scheduler: task slots, the choice of the next task and the PendSV
   context switch. */
#include "rtos.h"

#define SCB_ICSR (*(volatile uint32_t *)0xE000ED04u)
#define SCB_SHPR3 (*(volatile uint32_t *)0xE000ED20u)
#define ICSR_PENDSVSET (1u << 28)

rtos_sched_t g_rtos;
volatile uint32_t g_rtos_use_systick;

static uint32_t s_stacks[RTOS_MAX_TASKS][RTOS_STACK_WORDS] __attribute__((aligned(8)));
/* main's context until the first switch; discarded. */
static uint32_t s_boot_stack[64] __attribute__((aligned(8)));

int rtos_create(uint32_t id, const char *name, rtos_entry_t entry, void *arg)
{
  if (g_rtos.count >= RTOS_MAX_TASKS)
    return -1;
  rtos_task_t *task = &g_rtos.tasks[g_rtos.count];
  uint32_t *stack = s_stacks[g_rtos.count];
  for (uint32_t i = 0; i < RTOS_STACK_WORDS; ++i)
    stack[i] = RTOS_STACK_FILL;
  uint32_t *sp = stack + RTOS_STACK_WORDS;
  *--sp = 0x01000000u;                       /* xPSR: Thumb */
  *--sp = (uint32_t)entry & ~1u;             /* pc */
  *--sp = 0;                                 /* lr: a task never returns */
  *--sp = 0x12121212u;                       /* r12 */
  *--sp = 0x03030303u;                       /* r3 */
  *--sp = 0x02020202u;                       /* r2 */
  *--sp = 0x01010101u;                       /* r1 */
  *--sp = (uint32_t)arg;                     /* r0 */
  for (uint32_t r = 11; r >= 4; --r)
    *--sp = r * 0x01010101u;                 /* r11 ... r4 */
  task->sp = sp;
  task->id = id;
  task->state = RTOS_READY;
  task->delay = 0;
  uint32_t n = 0;
  for (; name[n] && n < sizeof task->name - 1; ++n)
    task->name[n] = name[n];
  task->name[n] = '\0';
  task->stack_base = stack;
  task->stack_words = RTOS_STACK_WORDS;
  task->runs = 0;
  ++g_rtos.count;
  return 0;
}

/* The next ready task after the current one in slot order; the last slot
   (the idle task) only when no other is ready. */
static rtos_task_t *rtos_pick_next(void)
{
  const uint32_t others = g_rtos.count - 1;
  uint32_t start = g_rtos.current ? (uint32_t)(g_rtos.current - g_rtos.tasks) + 1 : 0;
  for (uint32_t k = 0; k < others; ++k) {
    rtos_task_t *task = &g_rtos.tasks[(start + k) % others];
    if (task->state == RTOS_READY)
      return task;
  }
  return &g_rtos.tasks[others];
}

uint32_t *rtos_switch(uint32_t *sp)
{
  rtos_task_t *previous = g_rtos.current;
  if (previous) {
    previous->sp = sp;
    if (previous->state == RTOS_RUNNING)
      previous->state = RTOS_READY;
  }
  rtos_task_t *next = rtos_pick_next();
  next->state = RTOS_RUNNING;
  ++next->runs;
  ++g_rtos.switches;
  g_rtos.current = next;
  return next->sp;
}

/* Saves r4-r11 of the task on its stack, lets rtos_switch choose the next
   task and restores that one's. */
__attribute__((naked)) void PendSV_Handler(void)
{
  __asm volatile(
    "  mrs r0, psp\n"
    "  stmdb r0!, {r4-r11}\n"
    "  push {r4, lr}\n"
    "  bl rtos_switch\n"
    "  pop {r4, lr}\n"
    "  ldmia r0!, {r4-r11}\n"
    "  msr psp, r0\n"
    "  bx lr\n");
}

void SysTick_Handler(void)
{
  if (!g_rtos_use_systick)
    return;
  rtos_tick();
  SCB_ICSR = ICSR_PENDSVSET;
}

/* A task gives up the core through SVC, whose handler pends PendSV: the
   switch then follows the SVC's return at once, so the return address saved
   in the task's frame is the instruction after the "svc" on every target. */
void SVC_Handler(void)
{
  SCB_ICSR = ICSR_PENDSVSET;
}

void rtos_yield(void)
{
  __asm volatile("svc #0" ::: "memory");
}

void rtos_delay(uint32_t ticks)
{
  rtos_task_t *self = g_rtos.current;
  self->delay = ticks;
  self->state = RTOS_WAITING;
  rtos_yield();
}

void rtos_tick(void)
{
  ++g_rtos.ticks;
  for (uint32_t i = 0; i < g_rtos.count; ++i) {
    rtos_task_t *task = &g_rtos.tasks[i];
    if (task->state == RTOS_WAITING && --task->delay == 0)
      task->state = RTOS_READY;
  }
}

void rtos_start(void)
{
  /* PendSV at the lowest priority, below SVC; main continues on the
     process stack until the first switch, which never comes back to it. */
  SCB_SHPR3 |= 0xFFu << 16;
  __asm volatile(
    "  msr psp, %0\n"
    "  movs r0, #2\n"
    "  msr control, r0\n"
    "  isb\n" ::"r"(s_boot_stack + 64) : "r0", "memory");
  rtos_yield();
  for (;;) {
  }
}
