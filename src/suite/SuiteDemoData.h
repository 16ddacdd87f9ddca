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
    // The number of the demo's index-th record of the name or business index (`type` "MNI" or
    // "MBI") in the form the search boxes fill in: the demo agency, a two-digit year, the type and
    // a six-digit sequence. Records are spread over the years the demo's permits cover, this year
    // first, and numbered from 1 within each year.
    static QString IndexNumber(const QString& type, int index);

private:
    // Each part of the demo lays out the rows of its own module.
    void FillUsers() const;
    void FillNames() const;
    void FillDetails() const;
    void FillPermits() const;
    void FillPickers() const;
    void FillAttachments() const;
    void FillReports() const;
    void FillStatusNotes() const;

    QString m_base;
};
