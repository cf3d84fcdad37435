/* Types of the demo firmware: one of each kind a debugger has to show. */
#ifndef DEMO_TYPES_H
#define DEMO_TYPES_H

#include <stdint.h>

typedef uint32_t u32_t;
typedef u32_t word_t;            /* typedef of a typedef */
typedef int (*binop_t)(int, int);

enum color { COLOR_RED, COLOR_GREEN = 5, COLOR_BLUE };

/* Two names of one value: a debugger keeps the later one. */
enum mode { MODE_OFF, MODE_ON, MODE_DEFAULT = 1, MODE_AUTO };

typedef enum {
  STATE_ERROR = -1,
  STATE_IDLE = 0,
  STATE_RUNNING = 1,
  STATE_DONE = 2
} state_t;

struct point {
  int16_t x;
  int16_t y;
};

struct flags {
  unsigned int mode : 3;
  signed int level : 5;
  unsigned int enabled : 1;
  unsigned int : 0;              /* forces the next field into a new word */
  unsigned int wide : 20;
  unsigned short nibble : 4;
  _Bool ready : 1;
};

union word_view {
  uint32_t word;
  uint8_t bytes[4];
  struct {
    uint16_t lo;
    uint16_t hi;
  } halves;
  float real;
};

struct node {
  int value;
  struct node *next;
};

struct record {
  char name[12];
  struct point origin;
  struct point path[4];
  enum color color;
  state_t state;
  union word_view raw;
  struct flags flags;
  const char *label;
  binop_t op;
  struct {
    uint8_t major;
    uint8_t minor;
  } version;                     /* member of anonymous struct type */
  union {
    int32_t as_int;
    float as_float;
  };                             /* anonymous union member */
  double weight;
};

typedef struct record record_t;

/* Three unnamed members in a row, after a named one. */
struct packet {
  uint8_t kind;
  union {
    uint8_t raw;
    int8_t delta;
  };
  struct {
    uint8_t lo : 4;
    uint8_t hi : 4;
  };
  union {
    uint16_t half;
    uint8_t pair[2];
  };
};

/* Globals of types.c. */
extern _Bool g_bool;
extern char g_char;
extern signed char g_schar;
extern unsigned char g_uchar;
extern short g_short;
extern unsigned short g_ushort;
extern int g_int;
extern unsigned int g_uint;
extern long g_long;
extern unsigned long g_ulong;
extern long long g_llong;
extern unsigned long long g_ullong;
extern float g_float;
extern double g_double;
extern long double g_ldouble;
extern word_t g_word;

extern enum color g_color;
extern state_t g_state;
extern enum mode g_mode;
extern struct point g_point;
extern struct flags g_flags;
extern union word_view g_view;
extern record_t g_record;
extern struct packet g_packet;
extern record_t g_records[3];
extern struct node g_nodes[4];
extern struct node *g_list;

extern int g_array[10];
extern int16_t g_matrix[3][4];
extern int g_grid[2][3];
extern uint8_t g_cube[2][3][4];
extern char g_text[32];

extern int *g_pint;
extern int **g_ppint;
extern const char *g_greeting;
extern char *const g_cptr;
extern void *g_void;
extern binop_t g_binop;
extern int (*g_ops[4])(int, int);
extern struct record *g_precord;
extern uint32_t (*g_big_table)[100000];  /* a large array type, no storage */

extern const int g_const_int;
extern volatile uint32_t g_tick;
extern const volatile uint32_t g_status_reg;

extern uint32_t g_pattern[16];
extern uint32_t g_lowram_buffer[64];

void types_init(void);
int add_op(int a, int b);
int sub_op(int a, int b);
int mul_op(int a, int b);
int xor_op(int a, int b);

/* Words of g_lowram_buffer the start-up fills; 0 for a device without the lower RAM block. */
#ifndef DEMO_LOWRAM_WORDS
#define DEMO_LOWRAM_WORDS 64
#endif

#endif
