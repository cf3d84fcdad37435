/* Globals of every base type and of every composite kind, with known values. */
#include "types.h"
#include "calltree.h"
#include "inline.h"

/* Holds one object of many C types with fixed starting values, and fills at run time those whose
   contents are computed or copied. main calls types_init before it computes its results; until
   then the pattern, the node list, the cube and the record array are zero. Later code also changes
   some of these objects, so their initialisers describe the state at reset only. */
_Bool g_bool = 1;
char g_char = 'A';
signed char g_schar = -5;
/* The main loop adds 1 per pass with sat_add_u8, so this climbs from 250 to 255 in five passes and
   stays there. */
unsigned char g_uchar = 250;
short g_short = -1234;
unsigned short g_ushort = 60000;
int g_int = -100000;
unsigned int g_uint = 4000000000u;
long g_long = -2000000000L;
unsigned long g_ulong = 3000000000UL;
long long g_llong = -9000000000000000000LL;
unsigned long long g_ullong = 18000000000000000000ULL;
float g_float = 1.5f;
double g_double = -2.25;
long double g_ldouble = 1e100L;
word_t g_word = 0xCAFEBABEu;

/* COLOR_BLUE follows COLOR_GREEN = 5, so the stored value is 6. */
enum color g_color = COLOR_BLUE;
state_t g_state = STATE_IDLE;
enum mode g_mode = MODE_AUTO;
struct point g_point = { -3, 7 };
/* The unnamed zero-width field takes no initialiser: 0xABCDE goes to wide, 9 to nibble and the
   last 1 to ready. */
struct flags g_flags = { 5, -7, 1, 0xABCDE, 9, 1 };
/* A plain initialiser sets the union's first member, word; the other members view the same four
   bytes. */
union word_view g_view = { 0x11223344u };

int add_op(int a, int b) { return a + b; }
int sub_op(int a, int b) { return a - b; }
int mul_op(int a, int b) { return a * b; }
int xor_op(int a, int b) { return a ^ b; }

record_t g_record = {
  .name = "first",
  .origin = { 10, 20 },
  .path = { { 1, 2 }, { 3, 4 }, { 5, 6 }, { 7, 8 } },
  .color = COLOR_GREEN,
  .state = STATE_RUNNING,
  .raw = { 0xDEADBEEFu },
  .flags = { 3, -1, 0, 12345, 2, 0 },
  .label = "record",
  .op = add_op,
  .version = { 1, 2 },
  .as_int = -42,
  .weight = 0.125,
};
record_t g_records[3];
struct packet g_packet = { .kind = 7, .raw = 0x81, .lo = 3, .hi = 12, .half = 0xBEEF };
struct node g_nodes[4];
struct node *g_list;

/* Squares of the index. main scales with element 3: 1.5 * 9 - 2.25 = 11.25. */
int g_array[10] = { 0, 1, 4, 9, 16, 25, 36, 49, 64, 81 };
int16_t g_matrix[3][4] = { { 1, 2, 3, 4 }, { 5, 6, 7, 8 }, { 9, 10, 11, 12 } };
int g_grid[2][3] = { { 1, 2, 3 }, { 4, 5, 6 } };
uint8_t g_cube[2][3][4];
char g_text[32] = "Tarsus demo";

int *g_pint = &g_int;
int **g_ppint = &g_pint;
const char *g_greeting = "hello, target";
char *const g_cptr = g_text;
void *g_void = &g_record;
binop_t g_binop = mul_op;
int (*g_ops[4])(int, int) = { add_op, sub_op, mul_op, xor_op };
/* Points at the second element, which stays zero until types_init copies g_record into it. */
struct record *g_precord = &g_records[1];
/* Null, as it has no initialiser; only the pointer takes up memory, not the table. */
uint32_t (*g_big_table)[100000];

const int g_const_int = 42;
volatile uint32_t g_tick;
const volatile uint32_t g_status_reg = 0x80000001u;

/* The firmware's code fills this pattern; a debugger reads it back. */
uint32_t g_pattern[16];
__attribute__((section(".lowram"))) uint32_t g_lowram_buffer[64];

/* File-scope statics. */
static int s_file_counter = 3;
static const char s_file_tag[] = "types";

/* One constant of each base type in read-only data, for byte-exact checks. */
const _Bool c_bool = 1;
const char c_char = 'Z';
const signed char c_schar = -100;
const unsigned char c_uchar = 200;
const short c_short = -12345;
const unsigned short c_ushort = 54321;
const int c_int = -123456789;
const unsigned int c_uint = 3000000000u;
const long c_long = -2000000000L;
const unsigned long c_ulong = 4000000000UL;
const long long c_llong = -1234567890123456789LL;
const unsigned long long c_ullong = 12345678901234567890ULL;
const float c_float = 3.14159f;
const double c_double = -2.718281828459045;
void *const c_ptr = (void *)0x20001000;

void types_init(void)
{
  /* Repeats the index in both low bytes, so each word tells its position: word 15 is 0xA5A50F0F. */
  for (int i = 0; i < 16; ++i)
    g_pattern[i] = 0xA5A50000u | (uint32_t)(i * 0x0101);

  for (int i = 0; i < 4; ++i) {
    g_nodes[i].value = i * 10;
    /* The last node gets a null next, which ends the list g_list starts. */
    g_nodes[i].next = i < 3 ? &g_nodes[i + 1] : 0;
  }
  g_list = &g_nodes[0];

  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 4; ++k)
        g_cube[i][j][k] = (uint8_t)(i * 100 + j * 10 + k);

  for (int i = 0; i < 3; ++i) {
    /* The assignment copies the name array into each element, so the edit of name[0] below leaves
       g_record alone; label is a pointer and stays shared. */
    g_records[i] = g_record;
    g_records[i].origin.x = (int16_t)clamp_i32(i * 1000, -32768, 32767);
    /* The copies of "first" become "airst", "birst" and "cirst". */
    g_records[i].name[0] = (char)('a' + i);
    g_records[i].op = g_ops[i];
  }

  /* With DEMO_LOWRAM_WORDS at 0 the loop stores nothing. Word 0 is 0 in any case, as mix32 keeps
     zero. */
  for (int i = 0; i < DEMO_LOWRAM_WORDS; ++i)
    g_lowram_buffer[i] = mix32((uint32_t)i);

  /* Replaces one half of the word only: on a little-endian core 0x11223344 becomes 0x00033344. */
  g_view.halves.hi = (uint16_t)s_file_counter;
  /* Writes 't' at index 30, past the terminator of "Tarsus demo", so the string reads as before;
     index 31 stays 0. */
  g_text[sizeof g_text - 2] = s_file_tag[0];
  g_state = STATE_RUNNING;
  count_shadowed(4);
  g_pairs_result = apply_pairs(5, 2);
}
