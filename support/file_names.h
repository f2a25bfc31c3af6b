// File names that the launcher writes or starts must stay inside their folder.
#pragma once

// True for a name that is a plain file name: not empty, not "." or "..", and without "\", "/" or ":",
// so it cannot name a file outside the folder it is joined to, nor a stream or a device path.
bool IsPlainFileName(const char* name);
