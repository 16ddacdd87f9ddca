/*
 * Turns grid title clicks into a new ORDER BY on the grid's data set and keeps the header arrow
 * showing the sort actually in force. A click goes through TitleButtonClick to SetSortOrder, which
 * takes an alternative definition or the field name, merges in the secondary fields and reverses
 * directions for descending. ApplyOrderBy then sets the order on the data set and returns to the
 * row that was current. The sorter records the new sort only after ApplyOrderBy succeeds, so a
 * refused sort leaves its state unchanged.
 */
#include "CvGridSortLib.h"

#include "CvDataSet.h"
#include "CvDataSetModel.h"
#include "CvDBGrid.h"
#include "CvDBLib.h"
#include "CvMSAccess.h"
#include "CvPrompts.h"
#include "CvRunHandler.h"

#include <QHeaderView>

namespace {
QString orderByOf(const TCvDataSet* dataSet)
{
    // Any other kind of data set reports no order.
    if (const auto* query = qobject_cast<const TCvCustomMSQuery*>(dataSet))
        return query->OrderBy();
    if (const auto* table = qobject_cast<const TCvMSTable*>(dataSet))
        return table->OrderFields();
    return QString();
}

// Takes the "[label]" out of a definition; only when its first "[" stands before its first "]".
bool takeBracketLabel(QString& definition, QString& label)
{
    const qsizetype open = definition.indexOf(QLatin1Char('['));
    const qsizetype close = definition.indexOf(QLatin1Char(']'));
    // "[Permit Status]StatusName" gives the label "Permit Status" and leaves "StatusName"; "a]b[c"
    // is left untouched.
    if (open < 0 || close < 0 || open > close)
        return false;
    label = definition.mid(open + 1, close - open - 1);
    definition.remove(open, close - open + 1);
    return true;
}

// The values of the data set's key fields in its current row; empty when it has no such row.
QVariantList currentKey(const TCvDataSet* dataSet)
{
    QVariantList key;
    if (!dataSet->Active() || dataSet->IsEmpty())
        return key;
    for (const QString& name : dataSet->KeyFields()) {
        const TField* field = dataSet->FindField(name);
        // A key field missing from the data set means the row cannot be found again, so the whole
        // key is dropped.
        if (!field)
            return {};
        key.append(field->Value());
    }
    return key;
}

void locateKey(TCvDataSet* dataSet, const QVariantList& key)
{
    if (key.isEmpty() || !dataSet->Active())
        return;
    // Key names are joined with ';'; one value passes bare, several as a list: key fields ID and
    // Line with 7 and 2 locate ("ID;Line", [7, 2]).
    dataSet->Locate(dataSet->KeyFields().join(QLatin1Char(';')), key.size() == 1 ? key.first() : QVariant(key));
}
} // namespace

TCvGridSorter::TCvGridSorter(QObject* owner, TCvDBGrid* grid) : QObject(owner), m_grid(grid), m_dataSet(grid->DataSet())
{
    QHeaderView* titles = grid->horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(true);
    // Column -1 shows no arrow until a sort has been applied.
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    connect(titles, &QHeaderView::sectionClicked, this, [this](int column) {
        const TCvDataSetModel* model = m_grid ? m_grid->DataSetModel() : nullptr;
        if (!model)
            return;
        RunHandler([&] { TitleButtonClick(model->ColumnField(column)); });
        // The header turns its arrow on every click; it shows the sort in force, not the click.
        UpdateSortIndicator();
    });
}

TCvDBGrid* TCvGridSorter::Grid() const
{
    return m_grid;
}

TCvDataSet* TCvGridSorter::DataSet() const
{
    return m_dataSet;
}

QString TCvGridSorter::AltSortDef(const QString& name, bool* found) const
{
    for (const QString& line : m_altSortDefs) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Names match case-insensitively and the first matching line wins; everything after the
        // first '=' is the definition.
        if (equals >= 0 && line.left(equals).compare(name, Qt::CaseInsensitive) == 0) {
            *found = true;
            return line.mid(equals + 1);
        }
    }
    *found = false;
    return QString();
}

QString TCvGridSorter::DisplayLabelOf(const QString& name) const
{
    // A field is labelled as the grid's title shows it.
    const TCvDataSetModel* model = m_grid ? m_grid->DataSetModel() : nullptr;
    if (!model || !m_dataSet || !m_dataSet->FindField(name))
        return name;
    // The first column showing the field supplies the label; a blank or all-whitespace title falls
    // back to the field name.
    for (const TCvGridColumn& column : model->Columns()) {
        if (column.FieldName.compare(name, Qt::CaseInsensitive) == 0) {
            const QString title = column.Title.simplified();
            return title.isEmpty() ? name : title;
        }
    }
    return name;
}

void TCvGridSorter::SetSortOrder(const QString& sortFieldName, bool sortDescending)
{
    const TField* field = m_dataSet ? m_dataSet->FindField(sortFieldName) : nullptr;
    bool hasDefinition = false;
    QString expression = AltSortDef(sortFieldName, &hasDefinition);
    QString label;
    // A definition takes precedence over a field of the same name and needs no field at all.
    if (!hasDefinition) {
        // Bytes have no order people could read a list by.
        if (field && field->DataType().id() == QMetaType::QByteArray)
            throw EGridSorterError(QStringLiteral("Field cannot be sorted."));
        if (!field)
            throw EGridSorterError(QStringLiteral("Field not found."));
        label = DisplayLabelOf(sortFieldName);
        expression = sortFieldName;
    } else if (!takeBracketLabel(expression, label)) {
        label = DisplayLabelOf(sortFieldName);
    }
    // Merged before the reversal, so a descending sort passes the tie-breaks through
    // ToggleOrderByDirections too.
    if (!m_secondarySortFields.isEmpty())
        expression = MergeOrderBy(expression, m_secondarySortFields);
    if (sortDescending)
        expression = ToggleOrderByDirections(expression);

    ApplyOrderBy(expression);
    // Recorded only after ApplyOrderBy returns, so a throw leaves the previous sort recorded.
    m_sortFieldName = sortFieldName;
    m_sortDescending = sortDescending;
    m_sortFieldDisplayLabel = label;
    m_sortExpression = expression;
    UpdateSortIndicator();
    if (AfterSort)
        AfterSort(this);
}

void TCvGridSorter::ApplyOrderBy(const QString& expression)
{
    if (!m_dataSet)
        return;
    TCvDataSet* dataSet = m_dataSet;
    const QString previous = orderByOf(dataSet);
    if (NormalizeOrderBy(previous) == NormalizeOrderBy(expression))
        return; // already in that order: the data set is left as it is
    const bool wasOpen = dataSet->Active();
    // Taken before the order changes, since setting it may move off the row or leave the data set
    // closed.
    const QVariantList key = currentKey(dataSet);
    try {
        SetDataSetOrderBy(dataSet, expression);
    } catch (const Exception&) {
        // The server refused the new order: put the old one back, so that the grid does not stay
        // empty under a sort it never got.
        try {
            SetDataSetOrderBy(dataSet, previous);
            if (wasOpen && !dataSet->Active())
                dataSet->Open();
            locateKey(dataSet, key);
        } catch (const Exception&) {
            // The first failure is the one worth reporting.
        }
        // The original failure goes on to the caller, whether or not the old order could be
        // restored.
        throw;
    }
    locateKey(dataSet, key);
}

void TCvGridSorter::TitleButtonClick(const QString& fieldName)
{
    if (BeforeSort)
        BeforeSort(this);
    // Only the column sorted ascending turns descending; a descending column clicked again, or any
    // new column, sorts ascending.
    const bool sameColumn = fieldName.compare(m_sortFieldName, Qt::CaseInsensitive) == 0;
    try {
        SetSortOrder(fieldName, sameColumn && !m_sortDescending);
    } catch (const EGridSorterError&) {
        TCvPrompts::Instance().MessageDlg(QStringLiteral("This column cannot be sorted."), TMsgDlgType::mtInformation,
                                          mbOK);
    }
}

void TCvGridSorter::UpdateSortIndicator()
{
    if (!m_grid)
        return;
    QHeaderView* titles = m_grid->horizontalHeader();
    const TCvDataSetModel* model = m_grid->DataSetModel();
    int sorted = -1;
    // The first column showing the sorted field gets the arrow; a definition name that no column
    // shows leaves none (-1).
    for (int column = 0; model && column < model->columnCount() && sorted < 0; ++column)
        if (!m_sortFieldName.isEmpty() && model->ColumnField(column).compare(m_sortFieldName, Qt::CaseInsensitive) == 0)
            sorted = column;
    titles->setSortIndicator(sorted, m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}
