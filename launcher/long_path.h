// Paths of any length that Windows can write: a tree's paths may pass MAX_PATH, which the system's calls
// take only in the long-path form, on every Windows the launcher runs on.
#pragma once

// The long-path form of a folder's path, made full and normalised first (the form takes a path as it
// is): \\?\C:\... or, for a share, \\?\UNC\server\share\...; without a final backslash. Returns its
// length, or 0 when it does not fit `size` characters with the terminator.
int LongPathOf(const wchar_t* folder, wchar_t* out, int size);
