/*
 * Records a fatal signal from inside its handler and reads the record back on a later start.
 * InstallHandler fills fixed global buffers while allocation is still allowed. onFatalSignal then
 * writes a plain text file with raw write calls: a header line, "key: value" lines, a "[stack]"
 * section of hex frames and a "[maps]" section copied from /proc/self/maps. PendingFiles finds
 * these files by the same name prefix that prefixIn gives both sides. Load parses a file into the
 * members, which Report turns into a crash report with a named stack.
 */
#include "CvFatalSignalRecord.h"

#include "CorvaneEurekaProcs7.h"
#include "CvCrashReport.h"
#include "CvStackTrace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

// Load rejects any file whose first line is not exactly this text.
constexpr char kHeader[] = "Permits fatal signal record 1";
constexpr char kSuffix[] = ".signal";
constexpr int kMaxFrames = 64;
// Load refuses files above 8 MiB before reading them.
constexpr qint64 kLargestRecord = 8 * 1024 * 1024;

// Everything the handler needs, prepared while it is still safe to allocate.
char g_folderAndPrefix[4096] = {0}; // "<folder>/<program>_signal_"
char g_program[4096] = {0};
char g_buildId[128] = {0};
// Holds the name built by createRecordFile; it is large enough for the full prefix plus the 64
// bytes that function keeps for the rest.
char g_fileName[4200] = {0};

// ---- Only async-signal-safe calls from here to the end of onFatalSignal ----

void put(int fd, const char* text)
{
    // Retries after EINTR and continues after short writes; on any other failure the rest of the
    // text is dropped silently.
    size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            return;
        }
        text += written;
        length -= size_t(written);
    }
}

// Writes value in the given base into buffer (at least 24 characters) and returns it.
char* number(unsigned long long value, unsigned base, char* buffer)
{
    // A 64-bit value needs at most 20 decimal or 16 hex digits, so 24 always suffices.
    char digits[24];
    int count = 0;
    // The do-while gives "0" for zero. Digits come out lowest first, e.g. 255 in base 16 gives
    // 'f','f', and are copied back in reverse.
    do {
        digits[count++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 && count < int(sizeof(digits)));
    char* out = buffer;
    while (count > 0)
        *out++ = digits[--count];
    *out = '\0';
    return buffer;
}

// Writes a line such as "address: 0x7f00\n" in base 16, or "pid: 123\n" in base 10. Load splits on
// ": " and drops the "0x" by position.
void putLine(int fd, const char* name, unsigned long long value, unsigned base = 10)
{
    char buffer[24];
    put(fd, name);
    put(fd, base == 16 ? ": 0x" : ": ");
    put(fd, number(value, base, buffer));
    put(fd, "\n");
}

// A name no earlier crash used: time, process and a counter; never an existing file or a link.
int createRecordFile(long long seconds)
{
    char buffer[24];
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The name is "<prefix><seconds>_<pid>_<attempt>.signal". Only the prefix and seconds are
        // bounded, stopping 64 bytes short of the end, which leaves room for the pid, the attempt
        // number (below 100) and the suffix.
        char* out = g_fileName;
        const char* parts[] = {g_folderAndPrefix, number(static_cast<unsigned long long>(seconds), 10, buffer)};
        for (const char* part : parts)
            for (const char* c = part; *c && out < g_fileName + sizeof(g_fileName) - 64; ++c)
                *out++ = *c;
        *out++ = '_';
        for (const char* c = number(static_cast<unsigned long long>(::getpid()), 10, buffer); *c; ++c)
            *out++ = *c;
        *out++ = '_';
        for (const char* c = number(static_cast<unsigned long long>(attempt), 10, buffer); *c; ++c)
            *out++ = *c;
        for (const char* c = kSuffix; *c; ++c)
            *out++ = *c;
        *out = '\0';
        // O_EXCL fails on any existing name, and O_NOFOLLOW fails when the last component is a
        // symbolic link, so no existing file is ever written.
        const int fd = ::open(g_fileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name clash leads to the next attempt number. Success, or any other error such as
        // a missing folder, returns at once.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void copyMaps(int fd)
{
    // The map is copied raw, because it is what later lets the recorded addresses be matched to
    // program files.
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(maps, buffer, sizeof(buffer));
        // An interrupted read is retried. End of file or an error ends the copy, and a failed
        // write drops only the current block.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        ssize_t done = 0;
        while (done < got) {
            const ssize_t written = ::write(fd, buffer + done, size_t(got - done));
            if (written <= 0)
                break;
            done += written;
        }
    }
    ::close(maps);
}

// Where the signal interrupted the program; the stack proper starts there.
unsigned long long interruptedAt(void* context)
{
    const auto* machine = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    // On x86-64 and AArch64 this is the program counter saved when the signal arrived. Elsewhere
    // it is 0, and Load then keeps the whole stack.
    return machine ? static_cast<unsigned long long>(machine->uc_mcontext.gregs[REG_RIP]) : 0;
#elif defined(__aarch64__)
    return machine ? static_cast<unsigned long long>(machine->uc_mcontext.pc) : 0;
#else
    (void)machine;
    return 0;
#endif
}

void onFatalSignal(int signalNumber, siginfo_t* info, void* context)
{
    // errno is saved and restored, because the calls below may change it.
    const int savedErrno = errno;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // An empty prefix means InstallHandler did not prepare the name, so no file is written, but
    // the signal is still raised again.
    const int fd = g_folderAndPrefix[0] ? createRecordFile(now.tv_sec) : -1;
    if (fd >= 0) {
        put(fd, kHeader);
        put(fd, "\n");
        // The layout written here, the header, key lines, then "\n[stack]\n" and "\n[maps]\n", is
        // exactly what Load checks for.
        putLine(fd, "signal", static_cast<unsigned long long>(signalNumber));
        // Above zero the kernel raised it at a faulting address; else a process sent it.
        putLine(fd, "fault", info && info->si_code > 0 ? 1 : 0);
        putLine(fd, "address", reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), 16);
        putLine(fd, "interrupted at", interruptedAt(context), 16);
        putLine(fd, "time", static_cast<unsigned long long>(now.tv_sec));
        putLine(fd, "pid", static_cast<unsigned long long>(::getpid()));
        put(fd, "program: ");
        put(fd, g_program);
        put(fd, "\nbuild id: ");
        put(fd, g_buildId);
        put(fd, "\n[stack]\n");
        void* frames[kMaxFrames];
        // The frames start in this handler. Load removes those frames by looking for the
        // "interrupted at" address.
        const int count = TCvStackTrace::CaptureRaw(frames, kMaxFrames);
        char buffer[24];
        for (int i = 0; i < count; ++i) {
            put(fd, "0x");
            put(fd, number(reinterpret_cast<unsigned long long>(frames[i]), 16, buffer));
            put(fd, "\n");
        }
        put(fd, "[maps]\n");
        copyMaps(fd);
        ::fsync(fd);
        ::close(fd);
    }
    // Restored before raise, so the default action sees the errno of the interrupted code.
    errno = savedErrno;
    // The handler was reset on entry: the signal, raised again, ends the process as it would have.
    ::raise(signalNumber);
}

// ---- End of the signal handler's code ----

void copyInto(char* target, size_t size, const QByteArray& text)
{
    // Longer text is cut to size - 1 bytes, and the last byte is always set to zero.
    std::strncpy(target, text.constData(), size - 1);
    target[size - 1] = '\0';
}

QString prefixIn(const QString& folder)
{
    // Shared by InstallHandler and PendingFiles, so the files written and the files searched for
    // carry the same prefix.
    QString program = GetProgramBaseName();
    if (program.isEmpty())
        program = QStringLiteral("program");
    return QDir(folder).absoluteFilePath(program + QStringLiteral("_signal_"));
}

} // namespace

void TCvFatalSignalRecord::InstallHandler(const QString& reportFolder)
{
    // The globals are overwritten on each call, so a later call makes the handler write into the
    // new folder.
    copyInto(g_folderAndPrefix, sizeof(g_folderAndPrefix), QFile::encodeName(prefixIn(reportFolder)));
    copyInto(g_program, sizeof(g_program),
             QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()));
    copyInto(g_buildId, sizeof(g_buildId), TCvStackTrace::ProgramBuildId().toLatin1());
    // The first call of backtrace loads the unwinder, which allocates: not in the handler.
    void* warmUp[4];
    TCvStackTrace::CaptureRaw(warmUp, 4);
    // A stack overflow leaves no stack for the handler: it runs on a stack of its own.
    static char* alternateStack = nullptr;
    // The alternate stack is allocated and registered once per process, and calling again reuses
    // it.
    if (!alternateStack) {
        const size_t size = 64 * 1024;
        alternateStack = static_cast<char*>(std::malloc(size));
        stack_t stack{};
        stack.ss_sp = alternateStack;
        stack.ss_size = size;
        ::sigaltstack(&stack, nullptr);
    }
    struct sigaction action
    {
    };
    action.sa_sigaction = onFatalSignal;
    // SA_SIGINFO selects the three-argument handler, SA_ONSTACK runs it on the alternate stack,
    // and SA_RESETHAND restores the default action before it runs.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(signalNumber, &action, nullptr);
}

QStringList TCvFatalSignalRecord::PendingFiles(const QString& folder)
{
    const QFileInfo prefix(prefixIn(folder));
    QFileInfoList files =
        QDir(folder).entryInfoList({prefix.fileName() + QLatin1Char('*') + QLatin1String(kSuffix)},
                                   QDir::Files | QDir::System | QDir::Hidden, QDir::Time | QDir::Reversed);
    QStringList names;
    for (const QFileInfo& file : files)
        names << file.absoluteFilePath();
    return names;
}

// On failure the members already parsed keep their new values, so a failed Load leaves the object
// partly overwritten.
bool TCvFatalSignalRecord::Load(const QString& fileName, QString& error)
{
    // The folder is the user's own; still, a link or someone else's file is not read.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat info
    {
    };
    // O_NONBLOCK keeps the open from hanging on a FIFO. The fstat checks accept only a regular
    // file owned by the effective user and no larger than the limit.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        info.st_size > kLargestRecord) {
        error =
            fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("it is not a record of this user");
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    QFile file;
    // With AutoCloseHandle, QFile owns the descriptor once open succeeds, so it is closed by hand
    // only when open fails.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = file.errorString();
        return false;
    }
    const QByteArray content = file.readAll();
    quint64 interruptedAt = 0;
    const qsizetype stackStart = content.indexOf("\n[stack]\n");
    const qsizetype mapsStart = content.indexOf("\n[maps]\n");
    // The stack marker must exist, and the maps marker must come after it. A missing maps marker
    // gives -1, which also fails this test.
    if (!content.startsWith(QByteArray(QByteArray(kHeader) + '\n')) || stackStart < 0 || mapsStart < stackStart) {
        error = QStringLiteral("it is not a complete record of a fatal signal");
        return false;
    }
    // Only the part before "[stack]" holds key lines. The header line and any unknown keys match
    // no branch and are ignored.
    for (const QByteArray& line : content.left(stackStart).split('\n')) {
        const qsizetype colon = line.indexOf(": ");
        const QByteArray key = line.left(colon);
        const QByteArray value = line.mid(colon + 2);
        if (key == "signal")
            m_signal = value.toInt();
        else if (key == "pid")
            m_pid = value.toLongLong();
        else if (key == "time")
            m_time = QDateTime::fromSecsSinceEpoch(value.toLongLong());
        else if (key == "program")
            m_program = QFile::decodeName(value);
        else if (key == "build id")
            m_buildId = QString::fromLatin1(value);
        else if (key == "fault")
            m_fault = value.toInt() != 0;
        else if (key == "address")
            m_address = value.mid(2).toULongLong(nullptr, 16);
        else if (key == "interrupted at")
            interruptedAt = value.mid(2).toULongLong(nullptr, 16);
    }
    m_stack.clear();
    // 9 is the length of "\n[stack]\n". The "\n" that begins the maps marker ends the last frame
    // line.
    const QByteArray frames = content.mid(stackStart + 9, mapsStart - stackStart - 9);
    for (const QByteArray& line : frames.split('\n')) {
        bool ok = false;
        // Empty lines and lines that do not parse leave ok false and are skipped.
        const quintptr address = line.trimmed().toULongLong(&ok, 16);
        if (ok)
            m_stack << address;
    }
    // The handler's own frames and the signal's return path go: the stack starts where the
    // signal interrupted the program.
    const qsizetype interrupted = interruptedAt ? m_stack.indexOf(quintptr(interruptedAt)) : -1;
    // For example, frames [h1, h2, h3, P, …] with P as the interrupted address give index 3, and
    // the three handler frames are dropped. Not found (-1) or index 0 keeps the stack whole.
    if (interrupted > 0)
        m_stack.remove(0, interrupted);
    // 8 is the length of "\n[maps]\n".
    m_maps = content.mid(mapsStart + 8);
    // A record without a positive signal or a valid time counts as incomplete, even though its
    // markers were present.
    if (m_signal <= 0 || !m_time.isValid()) {
        error = QStringLiteral("it is not a complete record of a fatal signal");
        return false;
    }
    return true;
}

QString TCvFatalSignalRecord::SignalName() const
{
    // sigabbrev_np gives, for example, "SEGV", which becomes "SIGSEGV". An unknown number gives
    // null and a text such as "signal 40".
    const char* abbreviation = sigabbrev_np(m_signal);
    return abbreviation ? QStringLiteral("SIG") + QString::fromLatin1(abbreviation)
                        : QStringLiteral("signal %1").arg(m_signal);
}

QStringList TCvFatalSignalRecord::ResolvedStack() const
{
    bool programChanged = false;
    // The resolver reports through programChanged whether the executable differs from the one
    // recorded, and then it leaves those frames as addresses.
    QStringList lines = TCvStackTrace::ResolveRecorded(m_stack, m_maps, m_program, m_buildId, &programChanged);
    if (programChanged)
        lines << QStringLiteral("(The program file was replaced after the crash: its frames are shown as addresses.)");
    return lines;
}

TCvCrashReport TCvFatalSignalRecord::Report() const
{
    // This gives, for example, "…signal SIGSEGV (Segmentation fault) in its run as process 4242,
    // at address 0x10." The address appears only for kernel-raised faults.
    QString message = QStringLiteral("The program ended on the signal %1 (%2) in its run as process %3")
                          .arg(SignalName(), QString::fromLocal8Bit(strsignal(m_signal)))
                          .arg(m_pid);
    if (m_fault)
        message += QStringLiteral(", at address 0x%1").arg(m_address, 0, 16);
    TCvCrashReport report(SignalName(), message + QLatin1Char('.'));
    report.SetTime(m_time);
    report.SetStackTrace(ResolvedStack());
    return report;
}
