// Windows paths of any length for kelpack.exe: a tree's paths may pass MAX_PATH, which the system's calls
// take only in the long-path form.
#pragma once

#include <filesystem>
#include <string>

// The long-path form of a typed path: \\?\C:\... or, for a share, \\?\UNC\server\share\...; a device
// (NUL, CON) and a path in the long form already are given as they are. The form takes a path as it is (no
// current folder to start from, no "." or ".." resolved, no '/' for '\'), so it is made of the full path
// that Windows itself makes of the typed one. A drive's root keeps its separator: without it the form
// names the volume, not its top folder.
std::wstring LongPathForm(const std::filesystem::path& typed);
