/* The scheduler's demo: three tasks and the idle task. Each task works,
   then waits a few ticks through a helper, so that a waiting task's call
   stack has several frames. */
#include "rtos.h"

volatile uint32_t g_blink_count;
volatile uint32_t g_sensor_value;
volatile uint32_t g_logger_lines;
volatile uint32_t g_idle_loops;

static void wait_ticks(uint32_t ticks)
{
  rtos_delay(ticks);
}

static uint32_t sensor_sample(uint32_t previous)
{
  return previous * 1103515245u + 12345u;
}

static void blink_task(void *arg)
{
  const uint32_t period = (uint32_t)arg;
  for (;;) {
    ++g_blink_count;
    wait_ticks(period);
  }
}

static void sensor_task(void *arg)
{
  (void)arg;
  for (;;) {
    g_sensor_value = sensor_sample(g_sensor_value);
    wait_ticks(3);
  }
}

static void log_line(void)
{
  ++g_logger_lines;
  wait_ticks(5);
}

static void logger_task(void *arg)
{
  (void)arg;
  for (;;)
    log_line();
}

/* The tick comes from here while SysTick is off. */
static void idle_task(void *arg)
{
  (void)arg;
  for (;;) {
    ++g_idle_loops;
    rtos_tick();
    rtos_yield();
  }
}

int main(void)
{
  rtos_create(0x11, "Blink", blink_task, (void *)2);
  rtos_create(0x22, "Sensor", sensor_task, 0);
  rtos_create(0x33, "Logger", logger_task, 0);
  rtos_create(0x7F, "Idle", idle_task, 0);
  rtos_start();
}
