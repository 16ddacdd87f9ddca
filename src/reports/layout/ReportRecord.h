#pragma once

#include "CvExceptions.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class TCvDataSet;

PR_DECLARE_EXCEPTION(EReportError, Exception)

// One row as a report reads it: values by field name, without regard to case. Reading a field the
// row does not have raises EReportError naming it, so that a layout asking for a column its query
// lacks fails plainly instead of printing a blank.
class TReportRecord
{
public:
    virtual ~TReportRecord() = default;
    virtual bool HasField(const QString& name) const = 0;
    virtual QVariant Value(const QString& name) const = 0;

    bool IsNull(const QString& name) const { return Value(name).isNull(); }
    // Null reads as an empty text.
    QString AsString(const QString& name) const;
    QString Trimmed(const QString& name) const { return AsString(name).trimmed(); }
    // Invalid for null or a value that is no date.
    QDateTime AsDateTime(const QString& name) const;
    bool AsBoolean(const QString& name) const;

protected:
    [[noreturn]] static void RaiseMissing(const QString& name);
};

// A row held as name/value pairs; tests and fixed rows use it.
class TReportMapRecord : public TReportRecord
{
public:
    TReportMapRecord() = default;
    explicit TReportMapRecord(const QVariantMap& values);
    void Set(const QString& name, const QVariant& value);
    bool HasField(const QString& name) const override;
    QVariant Value(const QString& name) const override;

private:
    QHash<QString, QVariant> m_values; // by lower-case name
};

// The rows a report prints its detail band for.
class TReportDataSource
{
public:
    virtual ~TReportDataSource() = default;
    virtual int RowCount() const = 0;
    virtual bool HasField(const QString& name) const = 0;
    virtual QVariant Value(int row, const QString& name) const = 0;
};

// Row `row` of a data source.
class TReportSourceRecord : public TReportRecord
{
public:
    TReportSourceRecord(const TReportDataSource& source, int row) : m_source(source), m_row(row) {}
    bool HasField(const QString& name) const override { return m_source.HasField(name); }
    QVariant Value(const QString& name) const override;

private:
    const TReportDataSource& m_source;
    int m_row;
};

// Rows held in memory; tests and fixed lists use it.
class TReportMemorySource : public TReportDataSource
{
public:
    explicit TReportMemorySource(const QList<QVariantMap>& rows = {});
    void Append(const QVariantMap& row);
    int RowCount() const override { return static_cast<int>(m_rows.size()); }
    bool HasField(const QString& name) const override { return m_fields.contains(name.toLower()); }
    QVariant Value(int row, const QString& name) const override;

private:
    QList<QHash<QString, QVariant>> m_rows;
    QSet<QString> m_fields;
};

// The rows of an open data set, read in place without moving its current row.
class TDataSetReportSource : public TReportDataSource
{
public:
    explicit TDataSetReportSource(const TCvDataSet* dataSet);
    int RowCount() const override;
    bool HasField(const QString& name) const override { return m_columns.contains(name.toLower()); }
    QVariant Value(int row, const QString& name) const override;

private:
    const TCvDataSet* m_dataSet;
    QHash<QString, int> m_columns;
};

// The current row of a data set (the configuration row the cards read).
class TDataSetCurrentRecord : public TReportRecord
{
public:
    explicit TDataSetCurrentRecord(const TCvDataSet* dataSet) : m_dataSet(dataSet) {}
    bool HasField(const QString& name) const override;
    QVariant Value(const QString& name) const override;

private:
    const TCvDataSet* m_dataSet;
};
