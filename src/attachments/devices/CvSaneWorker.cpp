/*
 * Runs the SANE session of one scanning component: it starts the library when first needed, lists
 * devices, keeps at most one device handle open, reports a fixed set of that device's options with
 * their choices, applies chosen settings and reads one page, answering each request with a signal.
 * Open and Acquire share the one handle in m_handle. While a page is read, Acquire also puts that
 * handle in m_reading under m_cancelMutex, so Cancel on another thread can reach the backend.
 * PrepareAcquire clears m_cancelled and Cancel sets it; ReadPage checks it before each frame and
 * after each frame ends. Shutdown and the destructor close the handle before leaving SANE.
 */
#include "CvSaneWorker.h"

#include "CvSaneImage.h"
#include "CvSaneLibrary.h"

#include <QMutexLocker>
#include <QVarLengthArray>

#include <cmath>
#include <cstring>

namespace {

// The settings a source's user interface offers, in the order they are applied: the source and
// mode decide which depths and resolutions exist.
const char* const offeredOptions[] = {SANE_NAME_SCAN_SOURCE, SANE_NAME_SCAN_MODE, SANE_NAME_BIT_DEPTH,
                                      SANE_NAME_SCAN_RESOLUTION};

// Choices offered when an option gives a range instead of a list; only the values inside the range
// are kept. For example, a range of 50 to 600 keeps 75 through 600 and drops 1200.
const int usualResolutions[] = {75, 100, 150, 200, 300, 400, 600, 1200};

// Both the current value and each choice are written through here, so a value and its matching
// choice compare equal as strings. A fixed-point word is unfixed and printed with six significant
// digits, so SANE_FIX(300) gives "300"; an int is printed as it is.
QString numberText(const SANE_Option_Descriptor* d, SANE_Word word)
{
    if (d->type == SANE_TYPE_FIXED)
        return QString::number(SANE_UNFIX(word), 'g', 6);
    return QString::number(word);
}

} // namespace

TCvSaneWorker::TCvSaneWorker(TCvSaneLibrary* library) : m_library(library) {}

TCvSaneWorker::~TCvSaneWorker()
{
    Shutdown();
}

// A failed init leaves m_initialised false, so the next request tries again. When the library did
// not load, init is never called.
bool TCvSaneWorker::EnsureInitialised()
{
    if (m_initialised)
        return true;
    SANE_Int version = 0;
    m_initialised = m_library->Loaded() && m_library->init(&version, nullptr) == SANE_STATUS_GOOD;
    return m_initialised;
}

// The handle is closed before exit, because a SANE handle does not outlive exit. A second call
// does nothing, since each step checks its own state first.
void TCvSaneWorker::Shutdown()
{
    CloseHandle();
    if (m_initialised)
        m_library->exit();
    m_initialised = false;
}

void TCvSaneWorker::CloseHandle()
{
    if (!m_handle)
        return;
    m_library->close(m_handle);
    m_handle = nullptr;
    // Clearing the name stops Open from taking a later request for this device as already open.
    m_deviceName.clear();
}

// SourcesFound is emitted even when init or get_devices fails, with an empty list, so the caller
// always gets an answer. Passing SANE_FALSE for local_only lists network devices as well. The
// device array ends with a null entry.
void TCvSaneWorker::FindSources()
{
    QList<TCvScanSource> sources;
    const SANE_Device** devices = nullptr;
    if (EnsureInitialised() && m_library->get_devices(&devices, SANE_FALSE) == SANE_STATUS_GOOD && devices) {
        for (const SANE_Device** device = devices; *device; ++device) {
            TCvScanSource source;
            source.Name = QString::fromLocal8Bit((*device)->name);
            source.Manufacturer = QString::fromLocal8Bit((*device)->vendor);
            source.ProductName = QString::fromLocal8Bit((*device)->model);
            sources.append(source);
        }
    }
    emit SourcesFound(sources);
}

void TCvSaneWorker::Open(const QString& deviceName)
{
    // Reopening the same device keeps its handle but reads the options again, because their values
    // may have changed since.
    if (m_handle && m_deviceName == deviceName) {
        emit Opened(true, ReadOptions());
        return;
    }
    // The handle of any other device is closed first. When the open then fails, no handle is left
    // open.
    CloseHandle();
    SANE_Handle handle = nullptr;
    if (!EnsureInitialised() || m_library->open(deviceName.toLocal8Bit().constData(), &handle) != SANE_STATUS_GOOD ||
        !handle) {
        emit Opened(false, {});
        return;
    }
    m_handle = handle;
    m_deviceName = deviceName;
    emit Opened(true, ReadOptions());
}

// Option 0 holds the option count, which includes option 0 itself, so the search covers 1 to
// count-1. Names must match exactly. The result is -1 when the count can't be read or no name
// matches. Each call walks the descriptors again.
int TCvSaneWorker::OptionIndex(const QString& name) const
{
    SANE_Int count = 0;
    if (m_library->control_option(m_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = m_library->get_option_descriptor(m_handle, i);
        if (d && d->name && name == QLatin1String(d->name))
            return i;
    }
    return -1;
}

// Options are reported in the order of offeredOptions. An option is kept only when it is active,
// settable, readable and has at least one choice, so options of other types, such as booleans, are
// never reported. String lists give their entries, and word lists give their words. Ranges give
// the usual resolutions that fall inside them.
QList<TCvScanOption> TCvSaneWorker::ReadOptions() const
{
    QList<TCvScanOption> options;
    for (const char* name : offeredOptions) {
        const int index = OptionIndex(QLatin1String(name));
        const SANE_Option_Descriptor* d = index > 0 ? m_library->get_option_descriptor(m_handle, index) : nullptr;
        if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap) || d->size <= 0)
            continue;
        TCvScanOption option;
        option.Name = QLatin1String(name);
        option.Title = QString::fromLocal8Bit(d->title);
        // The buffer has the descriptor's size and starts zero-filled. For a string, that size
        // includes the terminating zero.
        QByteArray value(d->size, '\0');
        if (m_library->control_option(m_handle, index, SANE_ACTION_GET_VALUE, value.data(), nullptr) !=
            SANE_STATUS_GOOD)
            continue;
        if (d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
            for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s)
                option.Choices.append(QString::fromLocal8Bit(*s));
            option.Value = QString::fromLocal8Bit(value.constData());
        } else if ((d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) && d->size == sizeof(SANE_Word)) {
            SANE_Word current;
            memcpy(&current, value.constData(), sizeof current);
            option.Value = numberText(d, current);
            if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
                const SANE_Word* words = d->constraint.word_list;
                // words[0] holds the number of entries that follow it, so the entries are words[1]
                // to words[words[0]].
                for (int i = 1; i <= words[0]; ++i)
                    option.Choices.append(numberText(d, words[i]));
            } else if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
                const SANE_Range* range = d->constraint.range;
                for (int dpi : usualResolutions) {
                    const SANE_Word word = d->type == SANE_TYPE_FIXED ? SANE_FIX(dpi) : dpi;
                    if (word >= range->min && word <= range->max)
                        option.Choices.append(numberText(d, word));
                }
            }
            // This keeps the current value among the choices. For example, a range of 50 to 2400
            // with a current value of 250 gives 250 followed by 75 to 1200.
            if (!option.Choices.contains(option.Value))
                option.Choices.prepend(option.Value);
        }
        if (!option.Choices.isEmpty())
            options.append(option);
    }
    return options;
}

// Names that are missing, inactive or not settable are skipped, and the status each set returns is
// not checked. A bool is true only for "yes", "true" or "1", in any case. A string is cut to
// size-1 bytes and zero-padded, so with a size of 8 "Flatbed ADF" becomes "Flatbed" and its
// terminator. A number is parsed as a double: SANE_FIX is used for fixed-point, and ints are
// rounded, so "299.6" becomes 300. Text that does not parse is dropped.
void TCvSaneWorker::ApplySetting(const TCvScanOption& setting)
{
    const int index = OptionIndex(setting.Name);
    const SANE_Option_Descriptor* d = index > 0 ? m_library->get_option_descriptor(m_handle, index) : nullptr;
    if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap) || d->size <= 0)
        return;
    // A setting the source refuses leaves its own value in place.
    if (d->type == SANE_TYPE_BOOL) {
        const QString value = setting.Value.toLower();
        SANE_Word word = value == QLatin1String("yes") || value == QLatin1String("true") || value == QLatin1String("1");
        m_library->control_option(m_handle, index, SANE_ACTION_SET_VALUE, &word, nullptr);
    } else if (d->type == SANE_TYPE_STRING) {
        QByteArray value = setting.Value.toLocal8Bit().left(d->size - 1);
        value.resize(d->size, '\0');
        m_library->control_option(m_handle, index, SANE_ACTION_SET_VALUE, value.data(), nullptr);
    } else if ((d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) && d->size == sizeof(SANE_Word)) {
        bool ok = false;
        const double number = setting.Value.toDouble(&ok);
        if (!ok)
            return;
        SANE_Word word = d->type == SANE_TYPE_FIXED ? SANE_FIX(number) : SANE_Word(std::lround(number));
        m_library->control_option(m_handle, index, SANE_ACTION_SET_VALUE, &word, nullptr);
    }
}

// Runs on the caller's thread. The flag is set before the lock, so ReadPage sees it even when no
// read is under way. The backend's cancel is reached only while m_reading is set, which is between
// the two locked blocks in Acquire.
void TCvSaneWorker::Cancel()
{
    m_cancelled = true;
    QMutexLocker lock(&m_cancelMutex);
    if (m_reading)
        m_library->cancel(m_reading);
}

// After a Cancel, or on a CANCELLED status from the backend, any failure is reported as a
// cancellation with the fixed text, whatever error the stopped backend gave.
void TCvSaneWorker::Fail(const QString& message, SANE_Status status)
{
    const bool cancelled = m_cancelled || status == SANE_STATUS_CANCELLED;
    emit Failed(cancelled ? QStringLiteral("The scan was cancelled.") : message, cancelled);
}

// Settings are applied in list order, and ReadOptions gives the source and mode first. ReadPage
// emits its own Failed, so this method emits Acquired only on success.
void TCvSaneWorker::Acquire(const QList<TCvScanOption>& settings)
{
    if (!m_handle) {
        emit Failed(QStringLiteral("No scanner is open."), false);
        return;
    }
    for (const TCvScanOption& setting : settings)
        ApplySetting(setting);
    {
        QMutexLocker lock(&m_cancelMutex);
        m_reading = m_handle;
    }
    QImage page;
    const bool read = ReadPage(&page);
    {
        QMutexLocker lock(&m_cancelMutex);
        m_reading = nullptr;
    }
    // Ends the batch, so that a feeder gives only its first page.
    m_library->cancel(m_handle);
    if (read)
        emit Acquired(page);
}

// Each turn of the outer loop runs start, get_parameters and the reads for one frame. Gray and RGB
// pages come in one frame. Any other format gives three passes, and at most three frames are read.
// The loop also stops at the frame marked last_frame. Every failure is signalled through Fail
// before false is returned.
bool TCvSaneWorker::ReadPage(QImage* page)
{
    QList<TCvSaneImage::Frame> frames;
    // One 64 KiB buffer is reused for every read of every frame.
    QVarLengthArray<SANE_Byte, 65536> buffer(65536);
    for (;;) {
        if (m_cancelled) {
            Fail(QString(), SANE_STATUS_CANCELLED);
            return false;
        }
        SANE_Status status = m_library->start(m_handle);
        if (status != SANE_STATUS_GOOD) {
            Fail(status == SANE_STATUS_NO_DOCS
                     ? QStringLiteral("The scanner has no document to scan.")
                     : QStringLiteral("The scanner could not start: %1.").arg(m_library->StatusText(status)),
                 status);
            return false;
        }
        TCvSaneImage::Frame frame;
        status = m_library->get_parameters(m_handle, &frame.parameters);
        QString error;
        if (status != SANE_STATUS_GOOD || !TCvSaneImage::CheckFrame(frame.parameters, &error)) {
            Fail(error.isEmpty()
                     ? QStringLiteral("The scanner did not describe its page: %1.").arg(m_library->StatusText(status))
                     : error,
                 status);
            return false;
        }
        const SANE_Parameters& p = frame.parameters;
        const int passes = p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB ? 1 : 3;
        // A line count of 0 or less means the height is not known ahead. Then expected is -1, so
        // nothing is reserved and no progress is reported until the final 100.
        const qint64 expected = p.lines > 0 ? qint64(p.bytes_per_line) * p.lines : -1;
        if (expected > 0)
            frame.data.reserve(expected);
        // Bytes beyond this make the page larger than the limit (for a height not known ahead).
        const qint64 limit = qint64(p.bytes_per_line) * (TCvSaneImage::MaxPixels / p.pixels_per_line + 1);
        int lastPercent = -1;
        for (;;) {
            SANE_Int length = 0;
            status = m_library->read(m_handle, buffer.data(), SANE_Int(buffer.size()), &length);
            if (status == SANE_STATUS_EOF)
                break;
            if (status != SANE_STATUS_GOOD) {
                Fail(QStringLiteral("The scanner stopped sending the page: %1.").arg(m_library->StatusText(status)),
                     status);
                return false;
            }
            frame.data.append(reinterpret_cast<const char*>(buffer.data()), length);
            // The check runs after each append. limit is bytes_per_line times one line more than
            // MaxPixels allows at this width, so the read stops as soon as the page grows past
            // that.
            if (frame.data.size() > limit) {
                Fail(TCvSaneImage::TooLargeText(), SANE_STATUS_NO_MEM);
                return false;
            }
            if (expected > 0) {
                // Progress counts finished frames as 100 each, plus this frame's share, divided by
                // the passes. In a three-pass scan with the second frame half read, this gives
                // (100 + 50) / 3 = 50. qMin keeps a backend that sends more than expected at 100,
                // and a signal goes out only when the value changes.
                const int done = int((frames.size() * 100 + frame.data.size() * 100 / expected) / passes);
                if (done != lastPercent)
                    emit Progress(lastPercent = qMin(done, 100));
            }
        }
        // A backend whose reader the stop ended may report the end of a page it never finished.
        if (m_cancelled) {
            Fail(QString(), SANE_STATUS_CANCELLED);
            return false;
        }
        // last_frame is read before the move, because p refers into the frame being moved.
        const bool last = p.last_frame;
        frames.append(std::move(frame));
        if (last || frames.size() >= 3)
            break;
    }
    QString error;
    *page = TCvSaneImage::Build(frames, &error);
    if (page->isNull()) {
        Fail(error, SANE_STATUS_INVAL);
        return false;
    }
    // This final 100 is sent even for pages whose height was not known, which got no progress
    // before.
    emit Progress(100);
    return true;
}
