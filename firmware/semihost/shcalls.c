/* Every published semihosting operation called directly with BKPT 0xAB, for
   comparison with another semihosting host. Each answer (r0), and a few
   words an operation wrote, go to g_results in call order; shcalls_done()
   is reached once all of them are in. SYS_EXIT_EXTENDED comes after it (a
   host may end the program there), then shcalls_end() and SYS_EXIT. The
   console is only written, never read. */
#include <stdint.h>

/* Issues semihosting requests in a fixed order and records the answers by position. Small wrappers
   build the parameter block a request needs, semihost() traps to the host, and keep() appends the
   answer to g_results. Console, file and host groups run in turn and share that index, so a keep()
   added or moved shifts each later slot. The host group also needs the data.txt that the file
   group leaves behind. */
enum {
  SYS_OPEN = 0x01,
  SYS_CLOSE = 0x02,
  SYS_WRITEC = 0x03,
  SYS_WRITE0 = 0x04,
  SYS_WRITE = 0x05,
  SYS_READ = 0x06,
  SYS_ISERROR = 0x08,
  SYS_ISTTY = 0x09,
  SYS_SEEK = 0x0A,
  SYS_FLEN = 0x0C,
  SYS_TMPNAM = 0x0D,
  SYS_REMOVE = 0x0E,
  SYS_RENAME = 0x0F,
  SYS_CLOCK = 0x10,
  SYS_TIME = 0x11,
  SYS_SYSTEM = 0x12,
  SYS_ERRNO = 0x13,
  SYS_GET_CMDLINE = 0x15,
  SYS_HEAPINFO = 0x16,
  SYS_EXIT = 0x18,
  SYS_EXIT_EXTENDED = 0x20,
  SYS_ELAPSED = 0x30,
  SYS_TICKFREQ = 0x31,
};

#define EXIT_APPLICATION 0x20026u
#define LONG_TEXT_SIZE 5000u

volatile uint32_t g_results[48];
volatile uint32_t g_result_count;
/* Kept apart from g_results, because it is written only after shcalls_done() has marked that array
   complete. */
volatile uint32_t g_exit_extended_result;
char g_long_text[LONG_TEXT_SIZE + 1];
char g_cmdline[128];
char g_read_buffer[8];
char g_tmpnam[64];
uint32_t g_heap_block[4];

/* The C library's constructors and destructors: startup.c runs the arrays. */
void _init(void)
{
}

void _fini(void)
{
}

/* Binds the operation and its argument to r0 and r1, where the host looks for them; r0 comes back
   as the answer. The memory clobber makes the compiler store parameter blocks before the trap and
   reload buffers the host wrote. */
static uint32_t semihost(uint32_t op, const void *arg)
{
  register uint32_t r0 __asm("r0") = op;
  register const void *r1 __asm("r1") = arg;
  __asm volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
}

static void keep(uint32_t value)
{
  /* Answers past the 48th slot are dropped; this run keeps 40. */
  if (g_result_count < sizeof g_results / sizeof g_results[0])
    g_results[g_result_count++] = value;
}

static uint32_t length(const char *s)
{
  uint32_t n = 0;
  while (s[n])
    ++n;
  return n;
}

static uint32_t open_file(const char *name, uint32_t mode)
{
  /* The host takes the name's length without its terminator. The block can live on the stack since
     the call is over before this function returns. */
  const uint32_t block[3] = {(uint32_t)name, mode, length(name)};
  return semihost(SYS_OPEN, block);
}

static uint32_t write_text(uint32_t handle, const char *text)
{
  const uint32_t block[3] = {handle, (uint32_t)text, length(text)};
  return semihost(SYS_WRITE, block);
}

static uint32_t on_handle(uint32_t op, uint32_t handle)
{
  const uint32_t block[1] = {handle};
  return semihost(op, block);
}

void shcalls_done(void)
{
  /* Gives the otherwise empty function an instruction to stop on. */
  __asm volatile("nop");
}

void shcalls_end(void)
{
  __asm volatile("nop");
}

static void console(void)
{
  keep(open_file(":tt", 0));                 /* 0 "r" */
  uint32_t out = open_file(":tt", 4);        /* "w" */
  keep(out);                                 /* 1 */
  keep(open_file(":tt", 8));                 /* 2 "a" */
  keep(on_handle(SYS_ISTTY, out));           /* 3 */
  const char c = 'x';
  /* SYS_WRITEC takes the character's address, not its value. This call and SYS_WRITE0 define no
     answer, so neither uses a result slot. */
  semihost(SYS_WRITEC, &c);
  semihost(SYS_WRITE0, "two\nlines\n");
  keep(write_text(out, "via SYS_WRITE\n"));  /* 4 */
  /* Longer than a host shows of one string: lines of 63 letters. */
  for (uint32_t i = 0; i < LONG_TEXT_SIZE; ++i)
    g_long_text[i] = i % 64u == 63u ? '\n' : (char)('a' + i % 26u);
  /* SYS_WRITE0 stops at this terminator, for which the array has one extra byte. The 5000
     characters are 78 lines of 64 and 8 letters more, so the text ends without a newline. */
  g_long_text[LONG_TEXT_SIZE] = '\0';
  semihost(SYS_WRITE0, g_long_text);
}

static void files(void)
{
  uint32_t file = open_file("data.txt", 4);  /* "w" */
  /* Handle numbers differ between hosts, so only success is kept: 1 unless the open answered -1. */
  keep(file != 0xFFFFFFFFu);                  /* 5 */
  /* SYS_WRITE answers the number of bytes not written, so 0 means all 16 went out. */
  keep(write_text(file, "0123456789abcdef")); /* 6 */
  keep(on_handle(SYS_ISTTY, file));           /* 7 */
  keep(on_handle(SYS_CLOSE, file));           /* 8 */

  file = open_file("data.txt", 0);            /* "r" */
  keep(file != 0xFFFFFFFFu);                  /* 9 */
  keep(on_handle(SYS_FLEN, file));            /* 10 */
  /* Offset 10 of the 16 bytes leaves "abcdef", fewer than the 8 the next read asks for. */
  const uint32_t seek[2] = {file, 10};
  keep(semihost(SYS_SEEK, seek));             /* 11 */
  const uint32_t read[3] = {file, (uint32_t)g_read_buffer, sizeof g_read_buffer};
  keep(semihost(SYS_READ, read));             /* 12: 6 read, 2 not filled */
  /* On a little-endian core "abcd" reads as 0x64636261. */
  keep(((const uint32_t *)g_read_buffer)[0]); /* 13 */
  /* The mask drops the two bytes the short read did not fill, leaving 0x6665 for "ef". */
  keep(((const uint32_t *)g_read_buffer)[1] & 0xFFFFu); /* 14 */
  keep(semihost(SYS_READ, read));             /* 15: at the end */
  keep(on_handle(SYS_CLOSE, file));           /* 16 */

  file = open_file("data.txt", 10);           /* "a+" */
  keep(file != 0xFFFFFFFFu);                  /* 17 */
  keep(write_text(file, "XY"));               /* 18 */
  /* The append should bring the length from 16 to 18. */
  keep(on_handle(SYS_FLEN, file));            /* 19 */
  keep(on_handle(SYS_CLOSE, file));           /* 20 */

  keep(on_handle(SYS_CLOSE, 99));             /* 21: no such handle */
  /* Must directly follow the failed close: SYS_ERRNO reports on an earlier call, and another
     request in between could change it. */
  keep(semihost(SYS_ERRNO, 0));               /* 22 */
  keep(open_file("absent.txt", 0));           /* 23 */
  keep(semihost(SYS_ERRNO, 0));               /* 24 */
  const uint32_t status[1] = {0xFFFFFFFFu};
  keep(semihost(SYS_ISERROR, status));        /* 25 */
}

static void host(void)
{
  keep(semihost(SYS_CLOCK, 0));               /* 26 */
  keep(semihost(SYS_TIME, 0));                /* 27 */
  /* Not const: the host replaces the buffer size in the second word with the length of the command
     line. */
  uint32_t cmdline[2] = {(uint32_t)g_cmdline, sizeof g_cmdline};
  keep(semihost(SYS_GET_CMDLINE, cmdline));   /* 28 */
  keep(cmdline[1]);                           /* 29: its length */
  const uint32_t *heap = g_heap_block;
  /* SYS_HEAPINFO wants the address of a word that points to the block, hence the pointer to a
     pointer; the host fills the four words behind it. */
  semihost(SYS_HEAPINFO, &heap);
  for (int i = 0; i < 4; ++i)
    keep(g_heap_block[i]);                    /* 30-33 */
  const uint32_t tmpnam[3] = {(uint32_t)g_tmpnam, 0, sizeof g_tmpnam};
  keep(semihost(SYS_TMPNAM, tmpnam));         /* 34 */
  /* Lengths are written by hand and leave out the terminator: 8 for data.txt, 9 for moved.txt. A
     changed name needs its number changed too. */
  const uint32_t rename[4] = {(uint32_t) "data.txt", 8, (uint32_t) "moved.txt", 9};
  keep(semihost(SYS_RENAME, rename));         /* 35 */
  /* Removes the file under its new name, so this depends on the rename having worked. */
  const uint32_t remove[2] = {(uint32_t) "moved.txt", 9};
  keep(semihost(SYS_REMOVE, remove));         /* 36 */
  const uint32_t command[2] = {(uint32_t) "true", 4};
  keep(semihost(SYS_SYSTEM, command));        /* 37 */
  /* The host writes the 64-bit tick count into these two words; only the call's status is kept. */
  uint32_t ticks[2] = {0, 0};
  keep(semihost(SYS_ELAPSED, ticks));         /* 38 */
  keep(semihost(SYS_TICKFREQ, 0));            /* 39 */
}

int main(void)
{
  console();
  files();
  host();
  shcalls_done();
  /* The extended exit takes a block of reason and exit status, here 0, while the plain SYS_EXIT
     below passes the reason itself in r1. */
  const uint32_t reason[2] = {EXIT_APPLICATION, 0};
  g_exit_extended_result = semihost(SYS_EXIT_EXTENDED, reason);
  shcalls_end();
  semihost(SYS_EXIT, (const void *)EXIT_APPLICATION);
  return 0;
}
