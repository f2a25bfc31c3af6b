// The plain files of one folder, one callback each.
#pragma once

// Receives the object and user value given to ForEachFile and a file's full path; returns non-zero to go
// on, 0 to stop.
using FileCallback = int (*)(void* object, const wchar_t* fullPath, void* userValue);

// Enumerates a search pattern (a folder path and a wildcard, such as "C:\dir\*.*") without descending
// into subfolders. Names that begin with "." are skipped; every other entry is counted, folders too,
// and every plain file is passed to callback by its full path (at most 255 characters; a file whose
// full path is longer is counted but not passed, so no cut path ever names another file). A non-zero
// *stopFlag, tested before each entry, stops the enumeration. Returns the count.
int ForEachFile(const wchar_t* pattern, void* object, FileCallback callback, void* userValue, const int* stopFlag);
