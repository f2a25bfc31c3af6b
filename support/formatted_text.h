// The system's own small formatter. It knows characters, unsigned decimal and hexadecimal numbers,
// strings, a field width and a blank or zero pad, writes into a fixed buffer and never past it, and
// stops cleanly at the first piece that does not fit. It does not use the C library's printf family.
#pragma once

#include <cstdarg>
#include <cstdint>

// Thrown by DivMod on a zero divisor. The formatter never divides by zero (it uses DivModNonZero), so
// nothing catches it.
struct CtExceptionDiv0 {};

// Writes into buffer (size bytes, terminator included) from format and returns the characters written,
// terminator not counted. Directives: %c, %d %D %u %U (unsigned decimal), %x %X (upper-case hex), %s;
// a width of digits; a leading 0 or a "." anywhere makes the pad "0"; F and f are ignored. Any other
// character ends a directive without output and without taking an argument, so "%%" gives nothing and
// "%ld" gives "d". Numbers and characters are passed as 32-bit integers, strings as pointers; a null
// string counts as empty. A size of 0 or less writes nothing and returns 0.
int FormatText(char* buffer, int size, const char* format, ...);
int FormatTextV(char* buffer, int size, const char* format, va_list arguments);

// Writes value in base 2 to 16 (digits 0-9 then A-F), most significant first, terminated, and returns
// output; output must hold the digits and the terminator (11 bytes in base 10, 9 in base 16, 33 in base
// 2). A base below 2 or above 16 writes nothing and returns null.
char* NumberText(uint32_t value, char* output, unsigned base);

// Unsigned 32-bit division by shifts and subtractions. Throws CtExceptionDiv0 when divisor is 0.
void DivMod(uint32_t dividend, uint32_t divisor, uint32_t* quotient, uint32_t* remainder);
// The same division without the check: divisor must not be 0. It lives in a file apart from DivMod, so
// that a program that only formats links no throw, nor the exception machinery that a throw brings in.
void DivModNonZero(uint32_t dividend, uint32_t divisor, uint32_t* quotient, uint32_t* remainder);

// Writes text as a field of width characters at *cursor (a width of 0 is the text's length): padded on
// the left with pad, or cut to its first width characters. The field is written only when at least two
// positions before end stay free after it; returns 1 and advances *cursor then, else 0 with nothing written.
int PadField(char** cursor, const char* end, const char* text, char pad, uint32_t width);
