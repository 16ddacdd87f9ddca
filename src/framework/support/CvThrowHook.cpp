// Every C++ throw of the process passes here first, so that the stack where an error was raised
// is known when it is caught far away. Kept apart from other code: the standard headers declare
// this function with types of their own.
#include <dlfcn.h>

void CvRecordThrow(const void* object) noexcept;

namespace {
// Set once at start and read by every thread's throws; the builtins need no header.
bool recordingThrows = false;
} // namespace

void InstallThrowRecording() noexcept
{
    __atomic_store_n(&recordingThrows, true, __ATOMIC_RELEASE);
}

extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destructor)(void*))
{
    if (__atomic_load_n(&recordingThrows, __ATOMIC_ACQUIRE))
        CvRecordThrow(object);
    using Throw = void (*)(void*, void*, void (*)(void*));
    static const Throw realThrow = reinterpret_cast<Throw>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    realThrow(object, type, destructor);
    __builtin_unreachable();
}
