#pragma once

#include <QImage>
#include <QObject>
#include <QString>

// What reports and forms need to know about the installation's own agency, without depending on
// the configuration module that answers it.
class IPrimaryAgencyInfoProvider
{
public:
    virtual ~IPrimaryAgencyInfoProvider() = default;

    // The primary agency's logo; a null image when it has none.
    virtual QImage GetLogoAsJpeg() = 0;
    virtual QString GetAgencyName() = 0;
};

#define IPrimaryAgencyInfoProvider_iid "com.corvane.IPrimaryAgencyInfoProvider"
Q_DECLARE_INTERFACE(IPrimaryAgencyInfoProvider, IPrimaryAgencyInfoProvider_iid)
