#pragma once

#include "CvMSAccess.h"
#include "CvSqlDialect.h"
#include "utFilter.h"

#include <QPointer>

#include <memory>
#include <vector>

// The filters of one search form, spoken for at once: one condition, one summary, one state
// string. The list owns its filters.
class TBaseFilterList
{
public:
    TBaseFilterList() = default;
    virtual ~TBaseFilterList();
    TBaseFilterList(const TBaseFilterList&) = delete;
    TBaseFilterList& operator=(const TBaseFilterList&) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    virtual TFilter* GetItem(int Index) const;
    // Replaces the filter at Index, freeing the one that was there.
    virtual void SetItem(int Index, TFilter* Value);
    TFilter* Items(int Index) const { return GetItem(Index); }

    // The joined condition, written for Dialect(); empty when no filter gives one.
    virtual QString FilterStr() const;
    virtual QString StateStr() const;
    virtual void SetStateStr(const QString& Value);
    virtual QString Summary() const;
    virtual bool Modified() const;
    virtual void SetModified(bool Value);
    virtual bool Enabled() const;
    virtual void SetEnabled(bool Value);

    // Takes ownership.
    virtual int Add(TFilter* AFilter);
    virtual int IndexOf(const TFilter* AFilter) const;
    virtual void Insert(int Index, TFilter* AFilter);
    // Frees the filter; returns the index it had, -1 when the list did not hold it.
    virtual int Remove(TFilter* AFilter);
    virtual TFilter* FindByFieldName(const QString& sFieldName) const;
    virtual bool IsFiltered(const TSetofFilterType& Value) const;
    virtual void ResetAllValues(const TSetofFilterType& filterTypes);
    virtual void UndoAllChanges();
    virtual void UpdateAllFromControls();
    virtual void UpdateAllControls();
    virtual bool GetGroupsEnabled(const QList<int>& GroupIndexes) const;
    virtual void SetGroupsEnabled(const QList<int>& GroupIndexes, bool Value);
    virtual void SetGroupsEnabledToDefault(const QList<int>& GroupIndexes);
    virtual void ResetGroupsValues(const QList<int>& GroupIndexes);
    void SetAllEnabledCheckBoxToDefault(bool UseDefault);

    int MaxFieldTitleWidth() const;
    bool UpdatingControls() const { return m_updatingControls; }
    bool UpdatingFromControls() const { return m_updatingFromControls; }

    // The back end conditions are written for.
    virtual const TCvSqlDialect& Dialect() const { return m_dialect; }
    void SetDialect(const TCvSqlDialect& Dialect) { m_dialect = Dialect; }

private:
    std::vector<std::unique_ptr<TFilter>> m_items;
    TCvSqlDialect m_dialect{TCvProvider::SQLite};
    bool m_updatingControls = false;
    bool m_updatingFromControls = false;
};

// A filter list bound to one query: ApplyFilter writes the condition into the line after the
// query's "WHERE" line, caps the rows with TOP and opens the query.
class TFilterList : public TBaseFilterList
{
public:
    TFilterList() = default;

    // EntireDataSetCondition when no filter gives a condition.
    QString FilterStr() const override;
    // The data set's connection's dialect, once the list has a data set.
    const TCvSqlDialect& Dialect() const override;

    TCvCustomMSQuery* DataSet() const { return m_dataSet; }
    void SetDataSet(TCvCustomMSQuery* Value) { m_dataSet = Value; }
    QString EntireDataSetCondition() const { return m_entireDataSetCondition; }
    void SetEntireDataSetCondition(const QString& Value) { m_entireDataSetCondition = Value; }
    QString EmptyDataSetCondition() const { return m_emptyDataSetCondition; }
    void SetEmptyDataSetCondition(const QString& Value) { m_emptyDataSetCondition = Value; }
    // 0 or less: no cap.
    int ResultsLimit() const { return m_resultsLimit; }
    void SetResultsLimit(int Value) { m_resultsLimit = Value; }

    // Raise EDatabaseError when the query has no "WHERE" line followed by a condition line.
    void ApplyFilter();
    void OpenEmptyDataSet();

private:
    void SetConditionLine(const QString& Condition);
    void ApplyResultsLimit();

    QPointer<TCvCustomMSQuery> m_dataSet;
    QString m_entireDataSetCondition = QStringLiteral("1 = 1");
    QString m_emptyDataSetCondition = QStringLiteral("1 = 2");
    int m_resultsLimit = 1000;
};
