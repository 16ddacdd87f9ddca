#pragma once

#include "CvExceptions.h"

#include <functional>
#include <QObject>
#include <QPointer>
#include <QStringList>

class TCvDBGrid;
class TCvDataSet;

// A column that cannot be sorted: a binary column, or a name that is no data field and has no
// alternative definition.
PR_DECLARE_EXCEPTION(EGridSorterError, Exception)

// Sorts a grid's data set by the column whose title the user clicks; a second click on the same
// title reverses the direction. The sort becomes the data set's ORDER BY, so the server sorts and
// the order is the one every back end gives.
//
// AltSortDefs lines ("Name=LName, FName, MName") map a title to another ORDER BY text; a label in
// square brackets inside it ("State=[Permit Status]StatusName") names the sort for people.
// SecondarySortFields are appended to every sort as tie-breaks.
class TCvGridSorter : public QObject
{
    Q_OBJECT
public:
    using TCvGridSorterEvent = std::function<void(TCvGridSorter* gridSorter)>;

    // Sorts the data set the grid shows at this moment; nothing is sorted until SetSortOrder.
    TCvGridSorter(QObject* owner, TCvDBGrid* grid);

    TCvDBGrid* Grid() const;
    TCvDataSet* DataSet() const;
    bool SortDescending() const { return m_sortDescending; }
    QString SortFieldName() const { return m_sortFieldName; }
    QString SortFieldDisplayLabel() const { return m_sortFieldDisplayLabel; }
    // The ORDER BY text of the current sort.
    QString SortExpression() const { return m_sortExpression; }
    QStringList& AltSortDefs() { return m_altSortDefs; }
    QString SecondarySortFields() const { return m_secondarySortFields; }
    void SetSecondarySortFields(const QString& fields) { m_secondarySortFields = fields; }

    // Sorts by a column or an alternative definition's name. Raises EGridSorterError for a name
    // that cannot be sorted, and passes on a failure of the reopened query; either way the
    // sorter and the data set keep their previous sort.
    void SetSortOrder(const QString& sortFieldName, bool sortDescending);

    // A click on the title of the column showing fieldName: sorts it ascending, or reverses it
    // when it is already the sorted column; a column that cannot be sorted is said so.
    void TitleButtonClick(const QString& fieldName);

    // Before each title click is acted on, and after each successful sort.
    TCvGridSorterEvent BeforeSort;
    TCvGridSorterEvent AfterSort;

private:
    QString AltSortDef(const QString& name, bool* found) const;
    QString DisplayLabelOf(const QString& name) const;
    void ApplyOrderBy(const QString& expression);
    void UpdateSortIndicator();

    QPointer<TCvDBGrid> m_grid;
    QPointer<TCvDataSet> m_dataSet;
    bool m_sortDescending = false;
    QString m_sortFieldName;
    QString m_sortFieldDisplayLabel;
    QString m_sortExpression;
    QStringList m_altSortDefs;
    QString m_secondarySortFields;
};
