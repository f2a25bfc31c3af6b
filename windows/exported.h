// The callbacks that Windows calls are exported by the executable under their own names.
#pragma once

#define KEL_EXPORTED __declspec(dllexport)
