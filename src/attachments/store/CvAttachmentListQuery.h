#pragma once

#include "CvMSAccess.h"

#include <functional>

// The list of one owner's attachments. Besides the fetched columns each row carries two that no
// table holds: IconIndex, the image of the row's file type, and SizeDisplay, the blob's length
// ("Size", computed by the server) as people read it. Neither is ever posted.
class TCvAttachmentListQuery : public TCvMSQuery
{
    Q_OBJECT
public:
    // Gives the image index for a file name.
    using TIconIndexEvent = std::function<int(const QString& fileName)>;

    using TCvMSQuery::TCvMSQuery;

    void SetOnIconIndex(TIconIndexEvent onIconIndex) { m_onIconIndex = std::move(onIconIndex); }

    // A size right-aligned in 15 characters with its unit: " bytes" below 1 KB, then KB and MB
    // with two decimals; GB with two decimals, unpadded.
    static QString SizeDisplay(qint64 size);

protected:
    void InternalOpen(QList<FetchedField>& fields, TCvRowStore& rows) override;

private:
    TIconIndexEvent m_onIconIndex;
};
