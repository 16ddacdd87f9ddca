#pragma once

#include <memory>
#include <optional>
#include <QList>
#include <QString>

class TCvConfigInfo;
class TCvMSQuery;
class TCvSQLDatabase;

// Which index a picker shows: persons of the master name index or businesses of the master
// business index.
enum class TIndexKind
{
    Names,
    Businesses
};

// One record as a picker lists it.
struct TIndexRecord
{
    QString number;  // ECSOID or ECSOBID
    QString name;    // "LAST, FIRST MIDDLE" or the business name
    QString details; // date of birth and sex, or the business's doing-business-as name
    QString address; // the current address, or empty
};

// The records a picker shows, read through the suite's own connection settings: the settings file
// found as every program of the suite finds it, and the ConnectLib row of the index's program ID.
class TIndexPickerSource
{
public:
    // Raises EIniFileException or EDatabaseError when the index cannot be reached.
    explicit TIndexPickerSource(TIndexKind kind);
    ~TIndexPickerSource();
    TIndexPickerSource(const TIndexPickerSource&) = delete;
    TIndexPickerSource& operator=(const TIndexPickerSource&) = delete;

    // The program ID whose ConnectLib row the picker connects with.
    static QString ProgramId(TIndexKind kind);
    TIndexKind Kind() const { return m_kind; }

    // Records whose name or number starts with the text, in name order, at most limit of them. For
    // persons, "LAST, FIRST" narrows by the first name as well. An empty text finds nothing.
    QList<TIndexRecord> Search(const QString& text, int limit);
    // The record with exactly that number.
    std::optional<TIndexRecord> Find(const QString& number);

private:
    QList<TIndexRecord> Read();

    TIndexKind m_kind;
    std::unique_ptr<TCvConfigInfo> m_config;
    std::unique_ptr<TCvSQLDatabase> m_db;
    std::unique_ptr<TCvMSQuery> m_query;
};
