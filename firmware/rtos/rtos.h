/* A small preemptive scheduler for the RTOS awareness stand-in: fixed task
   slots, each with a stack of its own, switched by PendSV. A task gives up
   the core by waiting (rtos_delay) or yielding; the tick that wakes waiting
   tasks comes from the idle task or, once enabled, from SysTick, which then
   also preempts the running task. */
#ifndef RTOS_H
#define RTOS_H

#include <stdint.h>

#define RTOS_MAX_TASKS 4u
#define RTOS_STACK_WORDS 256u
#define RTOS_STACK_FILL 0xCDCDCDCDu

typedef enum { RTOS_READY = 0, RTOS_RUNNING = 1, RTOS_WAITING = 2 } rtos_state_t;

/* One task slot. sp is the saved stack pointer of a task that is not
   running: r4-r11 lie there, then the frame the core stacked on exception
   entry (r0-r3, r12, lr, pc, xPSR). */
typedef struct rtos_task {
  uint32_t *sp;
  uint32_t id;
  uint32_t state;
  uint32_t delay;
  char name[12];
  uint32_t *stack_base;
  uint32_t stack_words;
  uint32_t runs;
} rtos_task_t;

typedef struct rtos_sched {
  rtos_task_t tasks[RTOS_MAX_TASKS];
  uint32_t count;
  rtos_task_t *current;
  uint32_t ticks;
  uint32_t switches;
} rtos_sched_t;

extern rtos_sched_t g_rtos;
/* Non-zero: SysTick ticks and preempts (off by default, so that a run is
   the same instruction by instruction on every target). */
extern volatile uint32_t g_rtos_use_systick;

typedef void (*rtos_entry_t)(void *arg);

int rtos_create(uint32_t id, const char *name, rtos_entry_t entry, void *arg);
void rtos_start(void) __attribute__((noreturn));
void rtos_yield(void);
void rtos_delay(uint32_t ticks);
void rtos_tick(void);
uint32_t *rtos_switch(uint32_t *sp);

#endif
