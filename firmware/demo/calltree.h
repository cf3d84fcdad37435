/* A call tree of known depth, recursion and calls through pointers. */
#ifndef DEMO_CALLTREE_H
#define DEMO_CALLTREE_H

#include <stdint.h>

#define CALLTREE_DEPTH 5        /* ct_root -> ct_a -> ct_b -> ct_c -> ct_leaf */
#define CALLTREE_SPAN (CALLTREE_DEPTH + 4)   /* a macro over another */
#define CALLTREE_SELF (CALLTREE_SELF + 1)    /* a macro naming itself */

uint32_t ct_root(uint32_t seed);
uint32_t ct_a(uint32_t v);
uint32_t ct_b(uint32_t v);
uint32_t ct_c(uint32_t v);
uint32_t ct_d(uint32_t v);
uint32_t ct_leaf(uint32_t v);

uint32_t factorial(uint32_t n);
int is_even(unsigned n);
int is_odd(unsigned n);
int apply_ops(int a, int b);
int count_calls(void);
int count_file(int n);
int count_shadowed(int n);
int dif2(int a, int b);
int sum2(int a, int b);
int apply_pairs(int a, int b);
extern int g_pairs_result;

uint32_t fib(uint32_t n);  /* recursion.c */

#endif
