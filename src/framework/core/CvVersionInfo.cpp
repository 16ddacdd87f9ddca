/*
 * Fills the product name, description and build-time version only for the running program, or when
 * either file name is empty; any other file leaves all three empty.
 */
#include "CvVersionInfo.h"

#include "CvSystemInfo.h"

#include <QFileInfo>

TCvVersionInfo::TCvVersionInfo(const QString& fileName) : m_fileName(fileName)
{
    const QString own = TCvSystemInfo::ProgramFileName();
    if (fileName.isEmpty() || own.isEmpty() || QFileInfo(fileName) == QFileInfo(own)) {
        m_productName = QStringLiteral("Permits & Registration");
        m_fileDescription = QStringLiteral("Law Enforcement Records Suite");
        m_fileVersion = QStringLiteral(PR_VERSION_STRING);
    }
}
