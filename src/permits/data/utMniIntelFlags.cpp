/*
 * Keeps one program-wide list of "FIELD=Caption" intelligence flags and turns a person row into
 * the captions of its set flags. BuildIntelFlagList fills the list: the fixed entries first, then
 * each CfgIntel column whose name starts with I_OTHER in any case, captioned by that column's
 * value in the first row read. GetSetIntelFlags builds the list when it is empty, then tests each
 * entry's field in the person's current row.
 */
#include "utMniIntelFlags.h"

#include "CvDataSet.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"

#include <memory>

namespace {
QStringList& flagList()
{
    // A function-local static, shared by every function here, so the list exists before its first
    // use from any translation unit.
    static QStringList list;
    return list;
}

const QStringList& fixedFlags()
{
    static const QStringList flags{QStringLiteral("I_CONBURG=Burglar"),
                                   QStringLiteral("I_FTA=Prior FTA"),
                                   QStringLiteral("I_PDUI=Prior DUI"),
                                   QStringLiteral("I_VIOLENT=Violent"),
                                   QStringLiteral("I_GANGASS=Gang Associate"),
                                   QStringLiteral("I_GANGMEM=Gang Member"),
                                   QStringLiteral("I_REGSXPR=Sex Predator"),
                                   QStringLiteral("I_CONSXOF=Sex Offender"),
                                   QStringLiteral("I_REGCRIM=Registered Criminal"),
                                   QStringLiteral("I_CONFEL=Convicted Felon"),
                                   QStringLiteral("I_PRISREL=Prison Releasee"),
                                   QStringLiteral("I_CONAROB=Armed Robber"),
                                   QStringLiteral("I_NARCVIO=Narcotics Violator"),
                                   QStringLiteral("I_UNIVPRE=Univ. Precautions"),
                                   QStringLiteral("MENCHALL=Mentally Challenged"),
                                   QStringLiteral("PHYCHALL=Physically Challenged"),
                                   QStringLiteral("I_CWP=Concealed Weapon"),
                                   QStringLiteral("I_SUICIDE=Suicide [Risk/Threat]"),
                                   QStringLiteral("I_LEO=Law Enforcement"),
                                   QStringLiteral("I_STATEATT=State Attorney"),
                                   QStringLiteral("I_PRIVATT=Private Attorney"),
                                   QStringLiteral("I_SHOCAP=SHO (Juvenile)"),
                                   QStringLiteral("I_DECEASED=Deceased"),
                                   QStringLiteral("I_ThreatToLawEnforcement=Threat to Law Enforcement")};
    return flags;
}
} // namespace

const QStringList& IntelFlagList()
{
    return flagList();
}

void ClearIntelFlagList()
{
    flagList().clear();
}

void BuildIntelFlagList(TCvSQLDatabase* connection)
{
    QStringList& list = flagList();
    // Assigning replaces the whole list, so building it again cannot append the custom flags
    // twice.
    list = fixedFlags();
    // The unique_ptr frees the data set on return and also when Open or a field read raises.
    std::unique_ptr<TCvMSQuery> custom(connection->CreateDataSet());
    custom->SetSQLText(QStringLiteral("SELECT TOP 1 * FROM Cfg.dbo.CfgIntel (readuncommitted)"));
    custom->Open();
    for (int i = 0; i < custom->FieldCount(); ++i) {
        const TField* field = custom->Field(i);
        // Only the first seven characters are compared: "I_OTHER1" and "i_other_x" match, while a
        // shorter name such as "I_OTH" never does.
        if (field->FieldName().left(7).compare(QLatin1String("I_OTHER"), Qt::CaseInsensitive) == 0)
            list.append(QStringLiteral("%1=%2").arg(field->FieldName(), field->AsString()));
    }
}

void GetSetIntelFlags(TCvSQLDatabase* connection, TCvDataSet* person, QStringList& flags)
{
    if (flagList().isEmpty())
        BuildIntelFlagList(connection);
    flags.clear();
    if (!person->Active() || person->IsEmpty())
        return;
    for (const QString& entry : std::as_const(flagList())) {
        // The split is at the first '='. For "I_FTA=Prior FTA", equals is 5, so the field is
        // "I_FTA" and the caption is "Prior FTA". A caption that contains '=' stays whole.
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        const QString caption = entry.mid(equals + 1);
        // The field is looked up before the caption is checked. An entry with an empty caption,
        // such as "I_OTHER1=", therefore still raises when its column is missing from the person
        // row.
        if (person->FieldByName(entry.left(equals)).AsBoolean() && !caption.isEmpty())
            flags.append(caption);
    }
}
