#include "SuiteTableRights.h"

namespace {
const QString kWholeRows = QStringLiteral("INSERT, UPDATE, DELETE");
} // namespace

// What the program's windows and data modules write: permits with their detail, renewal, reprint,
// note and attachment rows (deleting a permit removes all of them); a user's last entries and
// saved searches (row-level security keeps them their user's); the name index's warrant flags, log
// and phone numbers; a network camera's rotation, which the frame capture window stores as the
// clerk turns the picture.
const QList<TSuiteTableRight>& TSuiteTableRights::Clerks()
{
    static const QList<TSuiteTableRight> rights = {
        {QStringLiteral("permits.PERMITS"), kWholeRows},
        {QStringLiteral("permits.ADULTENT"), kWholeRows},
        {QStringLiteral("permits.BICYCLES"), kWholeRows},
        {QStringLiteral("permits.CONCEALED"), kWholeRows},
        {QStringLiteral("permits.TAXICABS"), kWholeRows},
        {QStringLiteral("permits.WEAPONS"), kWholeRows},
        {QStringLiteral("permits.RENEWALS"), kWholeRows},
        {QStringLiteral("permits.Reprints"), kWholeRows},
        {QStringLiteral("permits.Permit_Notes"), kWholeRows},
        {QStringLiteral("permits.Permit_Attachments"), kWholeRows},
        {QStringLiteral("permits.PERMITS_USR"), QStringLiteral("INSERT, UPDATE")},
        {QStringLiteral("empmast.SavedSearches"), kWholeRows},
        {QStringLiteral("mni.MNI"), QStringLiteral("UPDATE (Arrest, WarAct, WarOth)")},
        {QStringLiteral("mni.MNI_LOG"), QStringLiteral("INSERT")},
        {QStringLiteral("mni.MNI_PHONE"), QStringLiteral("INSERT")},
        {QStringLiteral("cfg.CfgIPCamera"), QStringLiteral("UPDATE (RotationAngle)")},
    };
    return rights;
}

// The configuration that steers every workstation, written in the configuration windows: shared
// settings, logos, network cameras, fees, the agency's permit configuration and collection
// locations, permit types and statuses, payment styles and types, the report catalogue, and the
// employees whose columns rights hang on. A workstation's own capture settings go through cv_write_workstation_setting.
const QList<TSuiteTableRight>& TSuiteTableRights::Administrators()
{
    static const QList<TSuiteTableRight> rights = {
        {QStringLiteral("cfg.SHAREDINI"), kWholeRows},
        {QStringLiteral("cfg.CFGLOGO"), kWholeRows},
        {QStringLiteral("cfg.CfgIPCamera"), kWholeRows},
        {QStringLiteral("cfg.CfgReports"), kWholeRows},
        {QStringLiteral("cfg.CfgReportApplicability"), kWholeRows},
        {QStringLiteral("permits.PERMITFEES"), kWholeRows},
        {QStringLiteral("permits.PERMITCONFIG"), kWholeRows},
        {QStringLiteral("permits.Permit_Locations"), kWholeRows},
        {QStringLiteral("permits.PERMITTYPES"), kWholeRows},
        {QStringLiteral("permits.PERMITSTATUS"), kWholeRows},
        {QStringLiteral("permits.PermitPaymentStyle"), kWholeRows},
        {QStringLiteral("permits.Permit_PaymentType"), kWholeRows},
        {QStringLiteral("empmast.EMPMAST"), kWholeRows},
    };
    return rights;
}

QStringList TSuiteTableRights::Statements(const QStringList& schemas, const QString& clerks, const QString& admins)
{
    QStringList statements;
    const QString both = clerks + QStringLiteral(", ") + admins;
    for (const QString& schema : schemas) {
        // Taking a table's rights back takes its columns' too.
        statements << QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA %1 FROM %2").arg(schema, both)
                   << QStringLiteral("REVOKE ALL ON ALL SEQUENCES IN SCHEMA %1 FROM %2").arg(schema, both)
                   << QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %2").arg(schema, clerks);
    }
    for (const auto& [rights, role] : {std::pair{&Clerks(), clerks}, std::pair{&Administrators(), admins}})
        for (const TSuiteTableRight& right : *rights)
            statements << QStringLiteral("GRANT %1 ON %2 TO %3").arg(right.Privileges, right.Table, role);
    return statements;
}
