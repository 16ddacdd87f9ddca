#pragma once

#include "CvScanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <atomic>
#include <QMutex>

class TCvSaneLibrary;

// Makes every SANE call of one scanning component on a thread of its own, so that a slow scanner
// never holds up the windows. Only Cancel may be called from another thread.
class TCvSaneWorker : public QObject
{
    Q_OBJECT
public:
    explicit TCvSaneWorker(TCvSaneLibrary* library);
    ~TCvSaneWorker() override;

    // Any thread: ends a page being read.
    void Cancel();
    // Called before Acquire is queued, so that a Cancel in between is not lost.
    void PrepareAcquire() { m_cancelled = false; }

public slots:
    void FindSources();
    void Open(const QString& deviceName);
    void Acquire(const QList<TCvScanOption>& settings);
    // Closes the source and leaves SANE; the worker can start again afterwards.
    void Shutdown();

signals:
    void SourcesFound(const QList<TCvScanSource>& sources);
    void Opened(bool loaded, const QList<TCvScanOption>& settings);
    void Progress(int percent);
    void Acquired(const QImage& page);
    void Failed(const QString& message, bool cancelled);

private:
    bool EnsureInitialised();
    void CloseHandle();
    QList<TCvScanOption> ReadOptions() const;
    void ApplySetting(const TCvScanOption& setting);
    int OptionIndex(const QString& name) const;
    // Reads one page; false after a failure or cancellation has been signalled.
    bool ReadPage(QImage* page);
    void Fail(const QString& message, SANE_Status status);

    TCvSaneLibrary* m_library;
    bool m_initialised = false;
    SANE_Handle m_handle = nullptr;
    QString m_deviceName;
    QMutex m_cancelMutex; // guards m_reading against a Cancel from the windows' thread
    SANE_Handle m_reading = nullptr;
    std::atomic_bool m_cancelled{false};
};
