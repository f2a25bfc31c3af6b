/*
 * Divides with a remainder, throwing CtExceptionDiv0 instead of dividing by zero.
 */
#include "support/formatted_text.h"

void DivMod(uint32_t dividend, uint32_t divisor, uint32_t* quotient, uint32_t* remainder) {
  if (divisor == 0) throw CtExceptionDiv0{};
  DivModNonZero(dividend, divisor, quotient, remainder);
}
