// Scale steps of graph axes: 1, 2 or 5 times a power of ten.
#pragma once

#include "core/Types.h"

// Rounds a positive value up or down to such a step; the multiplier (1, 2, 5
// or 10) goes to step when given. 0 gives 0 and leaves step alone.
double RoundToScaleStep(double value, bool up, U32* step);
// k for 10^k <= value < 10^(k+1); 0 below 10; 19 from 10^19 up.
int DecimalExponent(U64 value);
// 10^exponent for exponents 1 to 19, 1 for any other.
U64 PowerOfTen(int exponent);
