#include "CvHelpTopics.h"

#include <QMetaObject>
#include <QWidget>

const QList<CvHelpTopics::TCvHelpTopic>& CvHelpTopics::Topics()
{
    static const QList<TCvHelpTopic> topics = {
        {"TfrmSplash", "TfrmSplash.html"},
        {"TfrmLoginDialog", "TfrmLoginDialog.html"},
        {"TfrmChangePasswordDlg", "TfrmChangePasswordDlg.html"},
        {"TfrmPermitMain", "TfrmPermitMain.html"},
        {"TfraPermitSearch", "searching.html"},
        {"TfraSavedSearches", "searching.html"},
        {"TfrmAddPermit", "TfrmAddPermit.html"},
        {"TfrmViewPermit", "TfrmViewPermit.html"},
        {"TfraAttachments", "attachments.html"},
        {"TfrmRecordView", "TfrmRecordView.html"},
        {"TfrmPermitNotes", "TfrmPermitNotes.html"},
        {"TfrmSpellCheck", "TfrmSpellCheck.html"},
        {"TfrmColorLegend", "TfrmColorLegend.html"},
        {"TfrmAbout", "TfrmAbout.html"},
        {"TCvLookupDialog", "TCvLookupDialog.html"},
        {"TfrmPermitConfig", "TfrmPermitConfig.html"},
        {"TfrmPermitLocation", "TfrmPermitLocation.html"},
        {"TfrmCfgImage", "TfrmCfgImage.html"},
        {"TfrmPermitReports", "TfrmPermitReports.html"},
        {"QPrintPreviewDialog", "printing.html"},
        {"TfrmGeoValidation", "TfrmGeoValidation.html"},
        {"TfrmIndexPicker", "TfrmIndexPicker.html"},
        {"TfrmAttachmentComments", "TfrmAttachmentComments.html"},
        {"TfrmScanImage", "TfrmScanImage.html"},
        {"TfrmSelectScanSource", "TfrmSelectScanSource.html"},
        {"TfrmScanSettings", "TfrmScanSettings.html"},
        {"TfrmSoundRcr", "TfrmSoundRcr.html"},
        {"TfrmVideoFrameCapture", "TfrmVideoFrameCapture.html"},
        {"TfrmVideoCaptureConfig", "TfrmVideoCaptureConfig.html"},
        {"TfrmSignature", "TfrmSignature.html"},
        {"TfrmInputBoxGeneric", "TfrmInputBoxGeneric.html"},
        {"TfrmCrashDialog", "TfrmCrashDialog.html"},
    };
    return topics;
}

QString CvHelpTopics::PageOfClass(const QString& windowClass)
{
    for (const TCvHelpTopic& topic : Topics())
        if (windowClass == QLatin1String(topic.windowClass))
            return QLatin1String(topic.page);
    return QString();
}

QString CvHelpTopics::PageOf(const QWidget* widget)
{
    for (; widget; widget = widget->parentWidget())
        for (const QMetaObject* type = widget->metaObject(); type; type = type->superClass())
            if (const QString page = PageOfClass(QLatin1String(type->className())); !page.isEmpty())
                return page;
    return QString();
}
