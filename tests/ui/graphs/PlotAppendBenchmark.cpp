// Placeholder until the benchmark comes.
#include <benchmark/benchmark.h>
