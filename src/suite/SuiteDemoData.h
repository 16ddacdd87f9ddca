#pragma once

#include <QString>

// The demo installation's rows: the agency and, as the program grows, its users and permits.
class TSuiteDemoData
{
public:
    explicit TSuiteDemoData(const QString& base) : m_base(base) {}
    // Adds the demo rows to a freshly created installation; raises EDatabaseError on failure.
    void Fill() const;
    // What scripts/demo prints for the person trying the program.
    static QString Summary();

private:
    // Each part of the demo lays out the rows of its own module.
    void FillUsers() const;
    void FillNames() const;
    void FillDetails() const;
    void FillPermits() const;
    void FillPickers() const;
    void FillAttachments() const;
    void FillReports() const;
    void FillCatalogue() const;
    void FillStatusNotes() const;

    QString m_base;
};
