#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// A scanner the scanning interface knows of.
struct TCvScanSource
{
    QString Name; // the interface's own name, used to open it
    QString Manufacturer;
    QString ProductName;
};

// A setting of an opened source that its user interface offers: the choices and the current one.
struct TCvScanOption
{
    QString Name;
    QString Title;
    QStringList Choices;
    QString Value;
};

// The scanning component: finds the scanners, opens one, shows nothing itself and acquires one
// page at a time without holding up the caller. Results come back as signals on the caller's
// thread.
class TCvScanner : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // True when the scanning library is on this computer.
    virtual bool LoadLibrary() = 0;
    virtual bool LibraryLoaded() const = 0;
    virtual void UnloadLibrary() = 0;

    // Looks for scanners; SourcesFound follows.
    virtual void FindSources() = 0;
    const QList<TCvScanSource>& Sources() const { return m_sources; }
    // The source at an index; null when the index is out of range.
    const TCvScanSource* Source(int index) const
    {
        return index >= 0 && index < m_sources.size() ? &m_sources.at(index) : nullptr;
    }

    // Opens a source; SourceLoaded follows, with the settings its user interface offers.
    virtual void LoadSource(int index) = 0;
    // Scans one page of the loaded source with these settings; PageAcquired or AcquireFailed
    // follows, with Progress on the way.
    virtual void Acquire(const QList<TCvScanOption>& settings) = 0;
    // Ends an acquisition under way; AcquireFailed follows with cancelled set.
    virtual void CancelAcquire() = 0;

signals:
    void SourcesFound();
    void SourceLoaded(bool loaded, const QList<TCvScanOption>& settings);
    void Progress(int percent);
    void PageAcquired(const QImage& page);
    void AcquireFailed(const QString& message, bool cancelled);

protected:
    void SetSources(const QList<TCvScanSource>& sources)
    {
        m_sources = sources;
        emit SourcesFound();
    }

private:
    QList<TCvScanSource> m_sources;
};
