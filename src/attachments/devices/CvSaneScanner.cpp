/*
 * Drives SANE through a TCvSaneWorker that lives on a thread of its own. Each request is queued to
 * the worker, and its results come back as this component's signals. Until LoadLibrary succeeds,
 * the other calls do nothing but report failure or an empty result.
 */
#include "CvSaneScanner.h"

#include "CvSaneWorker.h"

#include <QThread>

TCvSaneScanner::TCvSaneScanner(QObject* parent) : TCvScanner(parent) {}

TCvSaneScanner::~TCvSaneScanner()
{
    UnloadLibrary();
}

bool TCvSaneScanner::LoadLibrary()
{
    if (!m_library.Load())
        return false;
    // The thread and worker are created only once; a later LoadLibrary only makes sure the library
    // is loaded.
    if (m_worker)
        return true;
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("Scanner"));
    m_worker = new TCvSaneWorker(&m_library);
    m_worker->moveToThread(m_thread);
    connect(m_worker, &TCvSaneWorker::SourcesFound, this, &TCvSaneScanner::SetSources);
    // The worker emits from its own thread, so these connections are queued onto this object's
    // thread.
    connect(m_worker, &TCvSaneWorker::Opened, this, &TCvScanner::SourceLoaded);
    connect(m_worker, &TCvSaneWorker::Progress, this, &TCvScanner::Progress);
    connect(m_worker, &TCvSaneWorker::Acquired, this, &TCvScanner::PageAcquired);
    connect(m_worker, &TCvSaneWorker::Failed, this, &TCvScanner::AcquireFailed);
    m_thread->start();
    return true;
}

void TCvSaneScanner::UnloadLibrary()
{
    if (m_worker) {
        // A page being read is given up; the worker closes the source and leaves SANE on its
        // own thread before the library goes.
        m_worker->Cancel();
        // Blocks until Shutdown has run, so the worker is finished with the library before it is
        // unloaded below.
        QMetaObject::invokeMethod(m_worker, &TCvSaneWorker::Shutdown, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        delete m_worker;
        delete m_thread;
        m_thread = nullptr;
        m_worker = nullptr;
    }
    m_library.Unload();
}

void TCvSaneScanner::FindSources()
{
    if (!m_worker) {
        SetSources({});
        return;
    }
    QMetaObject::invokeMethod(m_worker, &TCvSaneWorker::FindSources, Qt::QueuedConnection);
}

void TCvSaneScanner::LoadSource(int index)
{
    const TCvScanSource* source = Source(index);
    if (!m_worker || !source) {
        emit SourceLoaded(false, {});
        return;
    }
    // Open is invoked by name, so it must be an invokable method of the worker, and Q_ARG passes
    // the source name into the queued call.
    QMetaObject::invokeMethod(m_worker, "Open", Qt::QueuedConnection, Q_ARG(QString, source->Name));
}

void TCvSaneScanner::Acquire(const QList<TCvScanOption>& settings)
{
    if (!m_worker) {
        emit AcquireFailed(QStringLiteral("No scanner is open."), false);
        return;
    }
    // PrepareAcquire runs here, on the caller's thread, before the queued Acquire reaches the
    // worker.
    m_worker->PrepareAcquire();
    QMetaObject::invokeMethod(m_worker, "Acquire", Qt::QueuedConnection, Q_ARG(QList<TCvScanOption>, settings));
}

void TCvSaneScanner::CancelAcquire()
{
    if (m_worker)
        m_worker->Cancel();
}
