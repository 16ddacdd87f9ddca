#pragma once

#include <QString>

class TCvDataSet;
class TdtmMNI;

// What linking a permit to a person of the name index or a business of the business index writes.
// The permit or detail row is put into edit state (taking its lock) only when there is something
// to write; a lock refusal raises ECvDBLockError before any field changes.
class TPermitIndexLinks
{
public:
    // The permit's person and address columns the person link writes and the unlink clears.
    static const QStringList& PersonFields();

    // Copies the person's names and current (else newest) address into the permit, each value
    // trimmed, and the coordinates as they are (null stays null). The permit is left in edit
    // state, not posted. False, with nothing changed, for a blank number or one the index no
    // longer holds.
    static bool LinkPerson(TCvDataSet* permit, TdtmMNI* names, const QString& mniNo);
    // Empties the person fields.
    static void ClearPerson(TCvDataSet* permit);

    // Writes the business number as picked and the business's name into a detail row, and posts
    // it. False, with nothing changed, for a blank number or one the index no longer holds.
    static bool LinkBusiness(TCvDataSet* detail, TdtmMNI* names, const QString& mbiNo, const QString& numberField,
                             const QString& nameField);
    // Empties the number and name of the business and posts the row.
    static void ClearBusiness(TCvDataSet* detail, const QString& numberField, const QString& nameField);
};
