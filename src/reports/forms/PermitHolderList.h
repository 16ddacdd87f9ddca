#pragma once

#include "CvSQLDatabase.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QVariantList>

#include <optional>

// One permit holder as the reports list them: each name trimmed, a missing one empty (not null).
struct TPermitHolder
{
    QString LastName;
    QString FirstName;
    QString MiddleName;

    // "LAST, FIRST MIDDLE", without trailing blanks.
    QString FullName() const;
    bool operator==(const TPermitHolder& other) const = default;
};

// The holders who have permits, one row each, for a combo box over a register of any size: rows
// are read a page at a time, when the list is shown and when it is scrolled to its end, in the
// order of the permits' name index (last, first, middle name), so every page is a short seek in
// that index whatever the register holds. SetBeginning lists only the holders whose full name
// begins with a typed text, case ignored.
class TPermitHolderList : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;

    explicit TPermitHolderList(QObject* parent = nullptr);

    void SetConnection(TCvSQLDatabase* connection) { m_connection = connection; }
    // Starts the list again at its first page: every holder, or those whose full name begins with
    // `beginning`. A database error is shown and leaves the list as far as it was read.
    void SetBeginning(const QString& beginning);
    QString Beginning() const { return m_beginning; }
    // Drops the rows; nothing is read until SetBeginning.
    void Clear();

    // Views fetch the next page through canFetchMore and fetchMore. A completer asks for more every
    // time rows are added, until the list is complete; over its list that is turned off, and its
    // popup's scrolling calls ReadNextPage.
    void SetFetchedByViews(bool fetched) { m_fetchedByViews = fetched; }
    bool Complete() const { return m_complete; }
    void ReadNextPage();

    const TPermitHolder& Holder(int row) const { return m_holders.at(row); }
    // The row of `holder` among those read so far, its names compared as their columns compare, or -1.
    int Find(const TPermitHolder& holder) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    // The name columns of one distinct row, as stored: the next page starts after them.
    struct TStoredNames
    {
        QVariant Last;
        QVariant First;
        QVariant Middle;
    };
    // Reads pages until at least one holder is added or the list is complete; returns the holders.
    QList<TPermitHolder> ReadMore();
    // One page after m_after (or from the start); appends what belongs to the list.
    void ReadPage(QList<TPermitHolder>& added);
    // Is `holder` past the holders that can begin with the typed text (the list is complete)?
    bool PastTheBeginning(const TPermitHolder& holder) const;
    QString PageSql(QVariantList& values) const;

    QPointer<TCvSQLDatabase> m_connection;
    QString m_beginning;
    QString m_lastBeginning;  // what a last name must begin with (no comma typed)
    QString m_lastName;       // the whole last name (a comma typed)
    QString m_firstBeginning; // what a first name must begin with (a comma typed)
    bool m_typedComma = false;
    QList<TPermitHolder> m_holders;
    std::optional<TStoredNames> m_after;
    bool m_complete = true;
    bool m_fetchedByViews = true;
    // Stored names that differ only in blanks, letter case or a missing part are one holder; such
    // rows lie close together, among those of one last name (folded).
    QString m_seenLastName;
    QSet<QString> m_seen;
};
