#include "CvSaneLibrary.h"

#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>

namespace {
QString libraryName;

template <typename T> bool resolve(void* handle, const char* name, T& pointer)
{
    pointer = reinterpret_cast<T>(dlsym(handle, name));
    return pointer != nullptr;
}
} // namespace

// SANE backends read a page on a thread of their own, which asks for asynchronous cancellation
// and is stopped with pthread_cancel at the end of every frame. Stopped inside malloc or free, it
// leaves that allocator arena locked for good, and the next scan hangs in it. Such a request is
// made deferred here, so a reader stops at its next read or write on the pipe. The executable
// exports this definition (see the library's link options), so backends loaded later bind to it
// rather than to the C library's.
extern "C" int pthread_setcanceltype(int type, int* oldType)
{
    using Function = int (*)(int, int*);
    static const auto next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    if (!next)
        return ENOSYS;
    return next(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, oldType);
}

TCvSaneLibrary::~TCvSaneLibrary()
{
    Unload();
}

QString TCvSaneLibrary::LibraryName()
{
    return libraryName.isEmpty() ? QStringLiteral("libsane.so.1") : libraryName;
}

void TCvSaneLibrary::SetLibraryName(const QString& name)
{
    libraryName = name;
}

bool TCvSaneLibrary::Load()
{
    if (m_handle)
        return true;
    void* handle = dlopen(LibraryName().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
    const bool complete = resolve(handle, "sane_init", init) && resolve(handle, "sane_exit", exit) &&
                          resolve(handle, "sane_get_devices", get_devices) && resolve(handle, "sane_open", open) &&
                          resolve(handle, "sane_close", close) &&
                          resolve(handle, "sane_get_option_descriptor", get_option_descriptor) &&
                          resolve(handle, "sane_control_option", control_option) &&
                          resolve(handle, "sane_get_parameters", get_parameters) &&
                          resolve(handle, "sane_start", start) && resolve(handle, "sane_read", read) &&
                          resolve(handle, "sane_cancel", cancel) && resolve(handle, "sane_strstatus", strstatus);
    if (!complete) {
        dlclose(handle);
        return false;
    }
    m_handle = handle;
    return true;
}

void TCvSaneLibrary::Unload()
{
    if (!m_handle)
        return;
    dlclose(m_handle);
    m_handle = nullptr;
}

QString TCvSaneLibrary::StatusText(SANE_Status status) const
{
    if (strstatus)
        return QString::fromLocal8Bit(strstatus(status));
    return QString::number(status);
}
