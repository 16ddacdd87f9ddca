/*
 * Creates and frees the program's global data modules for tests, setting the operating-system user
 * before any module is made so each sees it; Destroy frees them in reverse order.
 */
#include "PermitModules.h"

#include "CvApplication.h"
#include "CvSystemInfo.h"
#include "dmAccess.h"
#include "dmEMPMAST.h"
#include "dmMastCfg.h"
#include "dmMNI.h"
#include "dmPermits.h"

namespace {
template <class T> void destroy(T*& global)
{
    delete global;
    // Nulling the global lets later code see that the module is gone.
    global = nullptr;
}
} // namespace

void TPermitModules::Create(const QString& osUser)
{
    TCvSystemInfo::SetUserName(osUser);
    dtmAccess = new TdtmAccess;
    dtmEMPMAST = new TdtmEMPMAST;
    dtmMastCfg = new TdtmMastCfg;
    dtmMNI = new TdtmMNI;
    dtmPermits = new TdtmPermits;
}

void TPermitModules::Destroy()
{
    destroy(dtmPermits);
    destroy(dtmMNI);
    destroy(dtmMastCfg);
    destroy(dtmEMPMAST);
    destroy(dtmAccess);
    TCvApplication::DestroyOwned();
    TCvSystemInfo::SetUserName(QString());
    TCvSystemInfo::SetProgramFileName(QString());
}
