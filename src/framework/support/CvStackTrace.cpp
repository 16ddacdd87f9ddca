#include "CvStackTrace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kMaxFrames = 64;
constexpr int kRememberedThrows = 8;

struct ThrowRecord
{
    const void* object = nullptr;
    void* frames[kMaxFrames];
    int count = 0;
};

// The latest throws of this thread; a throw while another unwinds must not lose the first.
struct ThrowHistory
{
    ThrowRecord records[kRememberedThrows];
    int next = 0;
};

thread_local ThrowHistory t_throws;

// The recording and the throw hook stand first; how many frames that is depends on the build (a
// sanitizer's runtime adds its own), so the hook is found by its name.
int firstFrameAfterThrow(const ThrowRecord& record)
{
    constexpr int kLookedAt = 6;
    for (int i = 0; i < record.count && i < kLookedAt; ++i) {
        Dl_info info;
        if (::dladdr(record.frames[i], &info) && info.dli_sname && std::strcmp(info.dli_sname, "__cxa_throw") == 0)
            return i + 1;
    }
    return qMin(2, record.count);
}

} // namespace

// Called by the throw hook (CvThrowHook.cpp) for every exception thrown in the process.
void CvRecordThrow(const void* object) noexcept
{
    ThrowRecord& record = t_throws.records[t_throws.next];
    t_throws.next = (t_throws.next + 1) % kRememberedThrows;
    record.object = object;
    record.count = ::backtrace(record.frames, kMaxFrames);
}

namespace {

QString demangled(const char* name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                         &std::free);
    return QString::fromLocal8Bit(status == 0 && readable ? readable.get() : name);
}

QString fileNameOf(const char* path)
{
    const QString full = QString::fromLocal8Bit(path);
    return full.mid(full.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

int TCvStackTrace::CaptureRaw(void** frames, int capacity)
{
    return ::backtrace(frames, capacity);
}

TCvStackTrace::Addresses TCvStackTrace::Capture()
{
    void* frames[kMaxFrames];
    const int count = CaptureRaw(frames, kMaxFrames);
    Addresses addresses;
    for (int i = 1; i < count; ++i)
        addresses << reinterpret_cast<quintptr>(frames[i]);
    return addresses;
}

TCvStackTrace::Addresses TCvStackTrace::ThrowSite(const void* thrownObject)
{
    Addresses addresses;
    // The newest record of the object wins: a rethrown copy may reuse an address.
    for (int back = 1; back <= kRememberedThrows; ++back) {
        const ThrowRecord& record =
            t_throws.records[(t_throws.next - back + kRememberedThrows) % kRememberedThrows];
        if ((thrownObject && record.object != thrownObject) || record.count == 0)
            continue;
        for (int i = firstFrameAfterThrow(record); i < record.count; ++i)
            addresses << reinterpret_cast<quintptr>(record.frames[i]);
        break;
    }
    return addresses;
}

QStringList TCvStackTrace::Resolve(const Addresses& addresses)
{
    static char* debuginfoPath = nullptr;
    static const Dwfl_Callbacks callbacks{dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                          &debuginfoPath};
    std::unique_ptr<Dwfl, decltype(&dwfl_end)> dwfl(dwfl_begin(&callbacks), &dwfl_end);
    if (dwfl) {
        dwfl_report_begin(dwfl.get());
        if (dwfl_linux_proc_report(dwfl.get(), ::getpid()) != 0 ||
            dwfl_report_end(dwfl.get(), nullptr, nullptr) != 0)
            dwfl.reset();
    }

    QStringList lines;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        // A return address points after the call; the call's own line is one byte before.
        const Dwarf_Addr pc = addresses[i] - 1;
        QString line = QStringLiteral("#%1 0x%2").arg(i).arg(addresses[i], 0, 16);
        Dwfl_Module* module = dwfl ? dwfl_addrmodule(dwfl.get(), pc) : nullptr;
        if (module) {
            if (const char* function = dwfl_module_addrname(module, pc))
                line += QLatin1Char(' ') + demangled(function);
            if (Dwfl_Line* source = dwfl_module_getsrc(module, pc)) {
                int lineNumber = 0;
                if (const char* file = dwfl_lineinfo(source, nullptr, &lineNumber, nullptr, nullptr, nullptr))
                    line += QStringLiteral(" at %1:%2").arg(fileNameOf(file)).arg(lineNumber);
            }
            const char* moduleName =
                dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            if (moduleName)
                line += QStringLiteral(" (%1)").arg(fileNameOf(moduleName));
        }
        lines << line;
    }
    return lines;
}
