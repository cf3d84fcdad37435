/* 1,000 short lines through SYS_WRITE0, one semihosting call (a halt and
   a resume under a debugger) each, then SYS_EXIT: the console's speed. */
#include <stdint.h>

#define SYS_WRITE0 0x04u
#define SYS_EXIT 0x18u
#define EXIT_APPLICATION 0x20026u
#define LINES 1000u

static uint32_t semihost(uint32_t op, const void *arg)
{
  register uint32_t r0 __asm("r0") = op;
  register const void *r1 __asm("r1") = arg;
  __asm volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
}

/* The C library's constructors and destructors: startup.c runs the arrays. */
void _init(void)
{
}

void _fini(void)
{
}

int main(void)
{
  char line[] = "line 0000\n";
  for (uint32_t i = 0; i < LINES; ++i) {
    line[5] = (char)('0' + i / 1000u % 10u);
    line[6] = (char)('0' + i / 100u % 10u);
    line[7] = (char)('0' + i / 10u % 10u);
    line[8] = (char)('0' + i % 10u);
    semihost(SYS_WRITE0, line);
  }
  semihost(SYS_EXIT, (const void *)EXIT_APPLICATION);
  return 0;
}
