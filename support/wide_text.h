// Texts in wide characters, zero-terminated: the system's own encoding of file names and paths (UTF-16
// on Windows), so that a path holds any character a user's name may hold. Sizes count the terminator;
// nothing here allocates or calls the C library.
#pragma once

// Characters before the terminator; 0 for a null text.
int WideLen(const wchar_t* text);

// Appends source at *position of a buffer of `size` characters, as TextCopy does: stores characters
// while the index is below size - 1, terminates, and moves *position. True when the whole source
// fitted; a false result leaves a cut text, which must never be used as a path. A null source appends
// nothing; a size below 1 or a position outside the buffer writes nothing and gives false.
bool WideAppend(wchar_t* destination, const wchar_t* source, int size, int* position);

// The same for a Windows ANSI text, each byte converted from code page 1252 (the payload's encoding,
// whatever the system's code page is).
bool WideAppendAnsi(wchar_t* destination, const char* ansi, int size, int* position);

// The same for UTF-8 text (a tree's names, the launch plan's): each character as one or two UTF-16 units; a
// byte that starts no character stands for U+FFFD.
bool WideAppendUtf8(wchar_t* destination, const char* utf8, int size, int* position);

// Output receives path with its last component (after the last backslash or colon) replaced by name.
// False, and the empty text in output, when the result does not fit outputSize characters.
bool WidePathJoin(const wchar_t* path, const wchar_t* name, wchar_t* output, int outputSize);
