// A picker library that breaks its contract, for the link tests: built once without its picker
// export, and once with a picker that fills the whole result buffer without a terminating zero
// (or, for the current number "silent", writes nothing at all).
#include <cstdint>
#include <cstring>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT void SetAppHandle(std::uintptr_t) {}

#ifndef PR_FAKE_WITHOUT_PICKER
FAKE_EXPORT void MasterNameIndex_Linked(const char* currentNumber, const char*, const char*, char* result)
{
    if (std::strcmp(currentNumber, "silent") != 0)
        std::memset(result, 'X', 25);
}
#endif
