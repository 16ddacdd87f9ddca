#pragma once

#include <QString>
#include <QStringList>

class TCvDataSet;
class TCvSQLDatabase;

// The intelligence flags of a person of the name index, as readable captions. The list holds one
// "FIELD=Caption" entry per flag: the fixed flags first, then the agency's custom flags (the
// I_OTHER columns of CfgIntel, captioned by that table's one row). It is built once per program
// run, on first use; later changes to CfgIntel show at the next start.

// The list as built so far (empty before the first use).
const QStringList& IntelFlagList();
// Refills the list from the fixed flags and CfgIntel, read through a data set of the connection.
void BuildIntelFlagList(TCvSQLDatabase* connection);
// Empties the list, so that the next use builds it again.
void ClearIntelFlagList();
// Clears flags and adds the caption of every flag set in the person data set's current row, in
// list order; a flag with an empty caption is never listed. The connection only serves to build
// the list on first use. A person row without a column of the list raises "Field ... not found".
void GetSetIntelFlags(TCvSQLDatabase* connection, TCvDataSet* person, QStringList& flags);
