#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QSqlDatabase;

// The program's own reports in the report catalogue (CfgReports, CfgReportApplicability): a paper
// permit of each permit type behind the details form's Print button and the lists under the main
// window's "Custom Reports", each of a file setup installs (TSuiteReportFiles). The catalogue is
// the administrators': setup adds an entry for a file only once, where the catalogue has none for
// it, and records the file as registered where only the installation's owner writes. A recorded
// file is never registered again, so an entry an administrator changed or removed stays as he
// left it; an installation laid out before gets the files it has no record of.
class TSuiteReportCatalogue
{
public:
    struct TEntry
    {
        QString Title;
        QString FileName; // relative to the program's folder
        bool SingleRecord;
        QString ParamName;
        QString ReportType; // empty: a list of the whole group
    };
    // Every report setup offers, in the catalogue's own terms.
    static const QList<TEntry>& Entries();

    // cfgConnection: the connection string of the installation's CFG database, with the owner's
    // login.
    explicit TSuiteReportCatalogue(const QString& cfgConnection) : m_connection(cfgConnection) {}
    // Registers what has no record yet and returns the file names entered into the catalogue. A run
    // with every file recorded only reads. Raises EDatabaseError on failure, leaving nothing half
    // written.
    QStringList Register() const;

private:
    struct TMissing
    {
        QList<TEntry> ToEnter;  // no record and no entry: entered and recorded
        QList<TEntry> ToRecord; // no record: recorded
        bool RecordTableMissing = false;
    };
    static TMissing Missing(QSqlDatabase& db);

    QString m_connection;
};
