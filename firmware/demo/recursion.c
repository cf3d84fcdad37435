/* A naive recursive Fibonacci. At -O2 GCC inlines the recursion into itself:
   the line table then has rows whose code runs on across the gaps between
   the ranges of the inline expansions. */
#include "calltree.h"

uint32_t fib(uint32_t n)
{
  if (n < 2u)
    return n;
  return fib(n - 1u) + fib(n - 2u);
}

/* A name that reads as a hexadecimal number too: location texts take it
   for this function or for the address 0xADD, by the command's order. */
uint32_t add(uint32_t a, uint32_t b)
{
  return a + b;
}
