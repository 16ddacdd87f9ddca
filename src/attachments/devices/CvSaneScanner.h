#pragma once

#include "CvSaneLibrary.h"
#include "CvScanner.h"

class QThread;
class TCvSaneWorker;

// The scanning component on SANE: the library is loaded at run time, and every call to it runs
// on a thread of the component's own.
class TCvSaneScanner : public TCvScanner
{
    Q_OBJECT
public:
    explicit TCvSaneScanner(QObject* parent = nullptr);
    ~TCvSaneScanner() override;

    bool LoadLibrary() override;
    bool LibraryLoaded() const override { return m_library.Loaded(); }
    void UnloadLibrary() override;

    void FindSources() override;
    void LoadSource(int index) override;
    void Acquire(const QList<TCvScanOption>& settings) override;
    void CancelAcquire() override;

private:
    TCvSaneLibrary m_library;
    QThread* m_thread = nullptr;
    TCvSaneWorker* m_worker = nullptr;
};
