#pragma once

#include <functional>
#include <QString>
#include <QStringList>

class TCvDataSet;
class TdtmMNI;

// What happens around a change of a permit's status: approving a person who carries intelligence
// flags, warrants, field-interview requests or trespass warnings asks first; a contradictory
// "No Expiration" is pointed out; a new Denied or Revoked status asks for a reason note before
// the permit is saved. Any status may be chosen. Works on the open permit (qryViewPermit).
class TPermitStatusRules
{
public:
    static constexpr int ApproveResult = 100;
    static const QString DeniedReasonText;
    static const QString RevokedReasonText;
    static const QString ExpirationConflictText;

    // The permit's status field was set from the status list. When the permit is being edited
    // (not inserted), points out a conflict with "No Expiration", and for Approved warns about the
    // holder's alerts. True when the clerk refused the approval and the status went back to the
    // stored value.
    static bool StatusChanged(TCvDataSet* permit, TdtmMNI* mni);
    // Warns when the permit is being edited, "No Expiration" is ticked and the status is Expired.
    static void CheckNoExpirationConflict(TCvDataSet* permit);
    // The alerts against a person of the name index, sorted without regard to case: the flags set,
    // then "Active Warrants/Wants", "Active Field Interview Requests", "Active Trespass Warnings"
    // as the suite's routines say. found is false when there is no such person.
    static QStringList PersonAlerts(TdtmMNI* mni, const QString& mniNo, QString* personName, bool* found);

    // The opening words of the reason note a pending status asks for: a new Denied or Revoked
    // status, while the agency's settings want a reason; empty otherwise.
    static QString PendingReasonNote(TCvDataSet* permit);
    // Opens the reason note when one is asked for (editNote gets the permit number and the
    // opening words), then posts the permit when it is being edited or inserted.
    using TEditNote = std::function<void(const QString& permitNo, const QString& text)>;
    static void PostPermitWithReasonNotes(TCvDataSet* permit, const TEditNote& editNote);
};
