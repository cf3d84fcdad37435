/* The SysTick variant's streams, for the probe's SWO, terminal channel,
   sampling and power measurement: each pass of the main loop writes a line
   to ITM stimulus port 0, serves the QMX channel (a greeting, a counter
   and an upper-case echo of what the host sends), then keeps the core busy
   for a few milliseconds and lets it sleep (WFI) for as long. The SysTick
   handler steps a triangle waveform. */
#include "streams.h"

#include "KestrelQmx.h"

#include <stdint.h>

#define ITM_PORT8_0 (*(volatile uint8_t *)0xE0000000u)
#define ITM_PORT32_0 (*(volatile uint32_t *)0xE0000000u)
#define ITM_TER (*(volatile uint32_t *)0xE0000E00u)
#define ITM_TCR (*(volatile uint32_t *)0xE0000E80u)
#define ITM_TCR_ITMENA 1u

#define PHASE_MS 3u

extern volatile uint32_t g_systick_count; /* systick.c */
void it_loop(uint32_t passes);            /* itloop.S */

volatile uint32_t g_it_even;
volatile uint32_t g_it_odd;
volatile uint32_t g_stream_steps;
volatile uint16_t g_wave;
volatile uint8_t g_wave_phase;

/* What went out through ITM port 0, for comparison with what the probe got. */
char g_itm_sent[512];
volatile uint32_t g_itm_sent_len;

KESTREL_QMX_CONTROL_BLOCK _VARNELL_QMX;
static char qmx_up[256];
static char qmx_down[64];

/* One character to port 0 when ITM and the port are enabled; 1 when sent. */
static int itm_putc(char c)
{
  if ((ITM_TCR & ITM_TCR_ITMENA) == 0 || (ITM_TER & 1u) == 0)
    return 0;
  while (ITM_PORT32_0 == 0) {
  }
  ITM_PORT8_0 = (uint8_t)c;
  return 1;
}

static void itm_puts(const char *s)
{
  for (; *s; ++s)
    if (itm_putc(*s) && g_itm_sent_len < sizeof g_itm_sent)
      g_itm_sent[g_itm_sent_len++] = *s;
}

/* Decimal text of n into buf (at least 11 bytes). */
static const char *utoa10(uint32_t n, char *buf)
{
  char *p = buf + 10;
  *p = '\0';
  do {
    *--p = (char)('0' + n % 10u);
    n /= 10u;
  } while (n);
  return p;
}

static volatile KESTREL_QMX_CONTROL_BLOCK *qmx(void)
{
  return (volatile KESTREL_QMX_CONTROL_BLOCK *)&_VARNELL_QMX;
}

/* Puts what fits into the target-to-host ring. */
static void qmx_puts(const char *s)
{
  volatile KESTREL_QMX_RING *r = &qmx()->Up;
  for (; *s; ++s) {
    uint32_t next = (r->WrOff + 1u) % r->Size;
    if (next == r->RdOff)
      return;
    ((volatile char *)r->Buffer)[r->WrOff] = *s;
    r->WrOff = next;
  }
}

static void qmx_init(void)
{
  static const char id[KESTREL_QMX_ID_SIZE] = KESTREL_QMX_ID;
  volatile KESTREL_QMX_CONTROL_BLOCK *cb = qmx();
  cb->Up.Buffer = (uint32_t)qmx_up;
  cb->Up.Size = sizeof qmx_up;
  cb->Up.WrOff = cb->Up.RdOff = 0;
  cb->Down.Buffer = (uint32_t)qmx_down;
  cb->Down.Size = sizeof qmx_down;
  cb->Down.WrOff = cb->Down.RdOff = 0;
  /* The identifying text last: the probe finds a complete block. */
  for (unsigned i = 0; i < KESTREL_QMX_ID_SIZE; ++i)
    cb->Id[i] = id[i];
  qmx_puts("Hello from QMX\n");
}

/* Echoes what the host sent, in upper case. */
static void qmx_echo(void)
{
  volatile KESTREL_QMX_RING *r = &qmx()->Down;
  char text[sizeof qmx_down];
  unsigned n = 0;
  while (r->RdOff != r->WrOff && n + 1 < sizeof text) {
    char c = ((volatile char *)r->Buffer)[r->RdOff];
    r->RdOff = (r->RdOff + 1u) % r->Size;
    text[n++] = (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
  }
  text[n] = '\0';
  qmx_puts(text);
}

void SysTick_Hook(void)
{
  uint8_t phase = (uint8_t)((g_wave_phase + 1u) & 63u);
  g_wave_phase = phase;
  g_wave = (uint16_t)(phase < 32u ? phase * 1000u : (64u - phase) * 1000u);
}

void streams_init(void)
{
  it_loop(100);
  qmx_init();
}

void streams_step(void)
{
  char number[11];
  uint32_t step = g_stream_steps++;
  itm_puts("ITM line ");
  itm_puts(utoa10(step, number));
  itm_puts("\n");
  qmx_echo();
  if (step % 8u == 0) {
    qmx_puts("count ");
    qmx_puts(utoa10(step / 8u, number));
    qmx_puts("\n");
  }
  uint32_t start = g_systick_count;
  while (g_systick_count - start < PHASE_MS) {
  }
  start = g_systick_count;
  while (g_systick_count - start < PHASE_MS)
    __asm volatile("wfi");
}
