/*
 * Builds the settings object on each call and returns its LibPath with a trailing '/'.
 */
#include "CvLibraryFolder.h"

#include "CorvaneCfg.h"
#include "CvPaths.h"

QString GetLibraryFolder()
{
    const TCorvaneIni ini;
    return CvPaths::IncludeTrailingDelimiter(ini.LibPath());
}
