/*
 * Records the stack of each C++ throw per thread in a ring of eight records, and turns stack
 * addresses into readable lines using elfutils' libdwfl. CvRecordThrow is called from the throw
 * hook and overwrites the oldest slot of the thread-local history. ThrowSite walks that ring from
 * the newest record back and drops the frames of the recording itself. Capture and CaptureRaw take
 * the current stack with backtrace. Resolve reports the live process's modules to a Dwfl session,
 * and ResolveRecorded reports them from saved maps text; both pass the session to resolveWith,
 * which formats one line per address. ProgramBuildId reads the program's GNU build-id note.
 */
#include "CvStackTrace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Bounds each record and each capture; backtrace returns at most this many frames, so deeper
// stacks keep only their 64 innermost frames.
constexpr int kMaxFrames = 64;
// Size of the ring: the ninth throw on a thread overwrites the record of the first.
constexpr int kRememberedThrows = 8;

// object is the address that ThrowSite matches against; a count of 0 marks a slot never written,
// which ThrowSite skips.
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
    // Index of the slot written next, which is also the oldest one; the newest is at (next - 1)
    // modulo the ring size.
    int next = 0;
};

// Each thread has its own history, so ThrowSite only finds throws made on the calling thread.
thread_local ThrowHistory t_throws;

// The recording and the throw hook stand first; how many frames that is depends on the build (a
// sanitizer's runtime adds its own), so the hook is found by its name.
int firstFrameAfterThrow(const ThrowRecord& record)
{
    // The hook is searched for only among the innermost six frames.
    constexpr int kLookedAt = 6;
    for (int i = 0; i < record.count && i < kLookedAt; ++i) {
        Dl_info info;
        if (::dladdr(record.frames[i], &info) && info.dli_sname && std::strcmp(info.dli_sname, "__cxa_throw") == 0)
            return i + 1;
    }
    // Without a frame named __cxa_throw, two frames are skipped (the recording and the hook), or
    // fewer when the record is shorter; with count 1 the start is 1 and ThrowSite returns nothing.
    return qMin(2, record.count);
}

} // namespace

// Called by the throw hook (CvThrowHook.cpp) for every exception thrown in the process.
void CvRecordThrow(const void* object) noexcept
{
    // Takes the slot at next, then advances next: with next at 7, slot 7 is written and next wraps
    // to 0.
    ThrowRecord& record = t_throws.records[t_throws.next];
    t_throws.next = (t_throws.next + 1) % kRememberedThrows;
    record.object = object;
    // The captured frames still include CvRecordThrow and the hook; firstFrameAfterThrow removes
    // them when they are read back.
    record.count = ::backtrace(record.frames, kMaxFrames);
}

namespace {

// __cxa_demangle allocates its result with malloc, hence the free deleter; when status is nonzero
// (for example a plain C name), the input name is returned unchanged.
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
    // With no slash, lastIndexOf gives -1, so mid(0) returns the whole string.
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
    // Starts at index 1, so the first frame reported by backtrace is left out.
    for (int i = 1; i < count; ++i)
        addresses << reinterpret_cast<quintptr>(frames[i]);
    return addresses;
}

TCvStackTrace::Addresses TCvStackTrace::ThrowSite(const void* thrownObject)
{
    Addresses addresses;
    // The newest record of the object wins: a rethrown copy may reuse an address.
    for (int back = 1; back <= kRememberedThrows; ++back) {
        // Adding kRememberedThrows keeps the operand non-negative because back is at most 8: with
        // next at 3, back 1 gives slot 2 and back 4 wraps to slot 7.
        const ThrowRecord& record = t_throws.records[(t_throws.next - back + kRememberedThrows) % kRememberedThrows];
        // A null thrownObject matches any written record, so the newest throw is taken.
        if ((thrownObject && record.object != thrownObject) || record.count == 0)
            continue;
        for (int i = firstFrameAfterThrow(record); i < record.count; ++i)
            addresses << reinterpret_cast<quintptr>(record.frames[i]);
        // Only the first match, which is the newest, is copied.
        break;
    }
    return addresses;
}

namespace {

using DwflHandle = std::unique_ptr<Dwfl, decltype(&dwfl_end)>;

// Uses libdwfl's own finders for process modules and debug information; a null path pointer
// selects the library's default debug-info search. The callbacks are static so they outlive the
// session. A failed dwfl_begin yields an empty handle, and the callers then produce bare
// addresses.
DwflHandle newDwfl()
{
    static char* debuginfoPath = nullptr;
    static const Dwfl_Callbacks callbacks{dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                          &debuginfoPath};
    return DwflHandle(dwfl_begin(&callbacks), &dwfl_end);
}

QString hex(const unsigned char* bytes, int count)
{
    // Lower-case, two digits per byte: the bytes 0x1f 0xa0 give "1fa0".
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), count).toHex());
}

// One line per frame; frames in a module that named() refuses stay bare addresses.
QStringList resolveWith(Dwfl* dwfl, const TCvStackTrace::Addresses& addresses,
                        const std::function<bool(Dwfl_Module*)>& named = {})
{
    QStringList lines;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        // A return address points after the call; the call's own line is one byte before.
        const Dwarf_Addr pc = addresses[i] - 1;
        // For example, index 0 at address 0x401a2f starts as "#0 0x401a2f".
        QString line = QStringLiteral("#%1 0x%2").arg(i).arg(addresses[i], 0, 16);
        // With no session, or with an address outside every reported module, the line stays bare.
        Dwfl_Module* module = dwfl ? dwfl_addrmodule(dwfl, pc) : nullptr;
        if (module) {
            const bool withNames = !named || named(module);
            if (const char* function = withNames ? dwfl_module_addrname(module, pc) : nullptr)
                line += QLatin1Char(' ') + demangled(function);
            if (Dwfl_Line* source = withNames ? dwfl_module_getsrc(module, pc) : nullptr) {
                int lineNumber = 0;
                if (const char* file = dwfl_lineinfo(source, nullptr, &lineNumber, nullptr, nullptr, nullptr))
                    line += QStringLiteral(" at %1:%2").arg(fileNameOf(file)).arg(lineNumber);
            }
            // The module name is added even when named() refused the names, so the frame still
            // shows its file.
            const char* moduleName =
                dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            if (moduleName)
                line += QStringLiteral(" (%1)").arg(fileNameOf(moduleName));
        }
        lines << line;
    }
    return lines;
}

// Callback for dl_iterate_phdr. Returning nonzero stops the walk, and both return paths give 1, so
// only the first object listed is examined.
int findProgramBuildId(dl_phdr_info* info, size_t, void* result)
{
    // The first object listed is the program itself.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        // The note segment's address in memory is the object's load base plus the segment's
        // virtual address.
        const auto* note = reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
        const unsigned char* end = note + header.p_memsz;
        while (note + sizeof(ElfW(Nhdr)) <= end) {
            const auto* entry = reinterpret_cast<const ElfW(Nhdr)*>(note);
            const unsigned char* name = note + sizeof(ElfW(Nhdr));
            // The name and the descriptor are each padded to a multiple of 4 bytes: an n_namesz of
            // 5 occupies (5 + 3) & ~3 = 8 bytes.
            const unsigned char* desc = name + ((entry->n_namesz + 3) & ~3u);
            // n_namesz counts the terminating NUL, so "GNU" is compared over 4 bytes.
            if (entry->n_type == NT_GNU_BUILD_ID && entry->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                *static_cast<QString*>(result) = hex(desc, int(entry->n_descsz));
                return 1;
            }
            note = desc + ((entry->n_descsz + 3) & ~3u);
        }
    }
    return 1;
}

} // namespace

QStringList TCvStackTrace::Resolve(const Addresses& addresses)
{
    // Reports the modules of the running process. If reporting fails, the handle is reset, and
    // resolveWith then receives null and prints bare addresses.
    DwflHandle dwfl = newDwfl();
    if (dwfl) {
        dwfl_report_begin(dwfl.get());
        if (dwfl_linux_proc_report(dwfl.get(), ::getpid()) != 0 || dwfl_report_end(dwfl.get(), nullptr, nullptr) != 0)
            dwfl.reset();
    }
    return resolveWith(dwfl.get(), addresses);
}

QStringList TCvStackTrace::ResolveRecorded(const Addresses& addresses, const QByteArray& maps, const QString& program,
                                           const QString& programBuildId, bool* programChanged)
{
    DwflHandle dwfl = newDwfl();
    if (dwfl) {
        dwfl_report_begin(dwfl.get());
        // fmemopen takes a non-const buffer, so the const maps text is copied first.
        QByteArray text = maps;
        FILE* stream = fmemopen(text.data(), size_t(text.size()), "r");
        const bool reported = stream && dwfl_linux_proc_maps_report(dwfl.get(), stream) == 0;
        if (stream)
            std::fclose(stream);
        if (!reported || dwfl_report_end(dwfl.get(), nullptr, nullptr) != 0)
            dwfl.reset();
    }
    // Set by the lambda while it checks frames, and passed to the caller after every frame is
    // resolved.
    bool changed = false;
    // The program file may have been replaced since (an update): its names would then be wrong.
    const auto named = [&](Dwfl_Module* module) {
        const char* file = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // Modules other than the program file, and any call without a recorded build id, keep
        // their names.
        if (programBuildId.isEmpty() || !file || program != QString::fromLocal8Bit(file))
            return true;
        GElf_Addr bias = 0;
        // A program file that can no longer be opened counts as changed, and its frames stay bare.
        if (!dwfl_module_getelf(module, &bias)) {
            changed = true;
            return false;
        }
        const unsigned char* bits = nullptr;
        GElf_Addr vaddr = 0;
        const int length = dwfl_module_build_id(module, &bits, &vaddr);
        // A missing build id (length 0 or less) also counts as different.
        const bool same = length > 0 && hex(bits, length) == programBuildId;
        changed = changed || !same;
        return same;
    };
    const QStringList lines = resolveWith(dwfl.get(), addresses, named);
    if (programChanged)
        *programChanged = changed;
    return lines;
}

QString TCvStackTrace::ProgramBuildId()
{
    QString id;
    // id stays empty when the first object listed carries no GNU build-id note.
    dl_iterate_phdr(findProgramBuildId, &id);
    return id;
}
