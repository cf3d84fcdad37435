/*
 * Splits a value into a power of ten and a mantissa, then replaces the mantissa by a step
 * multiplier.
 */
#include "core/ScaleStep.h"

int DecimalExponent(U64 value)
{
  int k = 0;
  // The bound matters: 10^20 does not fit in 64 bits, and PowerOfTen(20) gives 1, which would keep
  // the loop going.
  while (k < 19 && value >= PowerOfTen(k + 1))
    ++k;
  return k;
}

U64 PowerOfTen(int exponent)
{
  if (exponent < 1 || exponent > 19)
    return 1;
  U64 p = 1;
  while (exponent-- > 0)
    p *= 10;
  return p;
}

double RoundToScaleStep(double value, bool up, U32* step)
{
  if (value == 0)
    return 0;
  // Below 1 the reciprocal is rounded the other way.
  const bool reciprocal = value < 1;
  // 0.3 rounded up becomes 3.33 rounded down, which gives 2, and so 0.5.
  const double v = reciprocal ? 1 / value : value;
  if (reciprocal)
    up = !up;
  // Truncating a value outside the 64-bit range would be undefined.
  U64 whole = ~U64(0);
  if (!(v > 0))
    whole = 0;
  else if (v < 18446744073709551615.0)
    whole = static_cast<U64>(v);
  // 700 rounded up has p = 100 and m = 7, so the multiplier is 10 and the result 1000.
  const double p = static_cast<double>(PowerOfTen(DecimalExponent(whole)));
  const double m = v / p;
  U32 multiplier;
  if (up)
    multiplier = m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10;
  else
    multiplier = m < 2 ? 1 : m < 5 ? 2 : m < 10 ? 5 : 10;
  if (step)
    *step = multiplier;
  const double result = multiplier * p;
  return reciprocal ? 1 / result : result;
}
