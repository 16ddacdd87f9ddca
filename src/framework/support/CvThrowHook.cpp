// Every C++ throw of the process passes here first, so that the stack where an error was raised
// is known when it is caught far away. Kept apart from other code: the standard headers declare
// this function with types of their own.
#include <dlfcn.h>

void CvRecordThrow(const void* object) noexcept;

extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destructor)(void*))
{
    CvRecordThrow(object);
    using Throw = void (*)(void*, void*, void (*)(void*));
    static const Throw realThrow = reinterpret_cast<Throw>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    realThrow(object, type, destructor);
    __builtin_unreachable();
}

// Kept in every program linking the library (see its CMakeLists.txt). Without it a program whose
// link line names another definition first (the address sanitizer's runtime) would never take
// this object file from the archive, and throws would go unrecorded.
extern "C" void pr_throw_hook_anchor() {}
