// Windows ANSI, code page 1252: the encoding of the payload's names and of the launcher's own texts.
#pragma once

// The Unicode character of a byte. Every byte has one: the five bytes that the code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same number, as
// Windows converts them.
char16_t Cp1252Character(unsigned char byte);
