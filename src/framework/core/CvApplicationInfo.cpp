/*
 * Holds the global application info and answers module questions from the dynamic loader's list,
 * which each query walks afresh, taking each loaded object's load address as its handle and its
 * name as its path. The program itself comes first with an empty name, so pathOf takes its file
 * from /proc/self/exe instead.
 */
#include "CvApplicationInfo.h"

#include "CvSystemInfo.h"

#include <QFile>
#include <QFileInfo>

#include <link.h>

TCvApplicationInfo* ApplicationInfo = nullptr;

void TCvApplicationInfo::CreateGlobal()
{
    // A second call keeps the first instance.
    if (!ApplicationInfo)
        ApplicationInfo = new TCvApplicationInfo;
}

void TCvApplicationInfo::FreeGlobal()
{
    delete ApplicationInfo;
    ApplicationInfo = nullptr;
}

namespace {

struct LoadedModule
{
    TCvModuleHandle handle;
    QString path; // empty for the program itself
};

QList<LoadedModule> loadedModules()
{
    QList<LoadedModule> modules;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            static_cast<QList<LoadedModule>*>(data)->append(
                {static_cast<TCvModuleHandle>(info->dlpi_addr), QFile::decodeName(info->dlpi_name)});
            // Returning 0 lets the walk go on over every module.
            return 0;
        },
        &modules);
    return modules;
}

// The program itself is listed first, without a name.
QString pathOf(const QList<LoadedModule>& modules, qsizetype index)
{
    const QString& path = modules[index].path;
    if (index == 0 && path.isEmpty())
        return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return path;
}

} // namespace

QString GetLocalComputerName()
{
    const QString name = TCvSystemInfo::ComputerName();
    return name.isEmpty() ? QStringLiteral("unknown") : name;
}

QString GetModuleFileNameOfHandle(TCvModuleHandle module)
{
    const QList<LoadedModule> modules = loadedModules();
    for (qsizetype i = 0; i < modules.size(); ++i) {
        if (modules[i].handle != module)
            continue;
        const QString path = pathOf(modules, i);
        // A path that is not an existing regular file gives an empty result.
        return QFileInfo(path).isFile() ? QFileInfo(path).absoluteFilePath() : QString();
    }
    return QString();
}

QString GetOwnModuleFileName()
{
    return TCvSystemInfo::ProgramFileName();
}

QList<TCvModuleEntry> ProcessModules()
{
    QList<TCvModuleEntry> entries;
    const QList<LoadedModule> modules = loadedModules();
    for (qsizetype i = 0; i < modules.size(); ++i) {
        const QString path = pathOf(modules, i);
        // Nameless modules other than the program are left out of the list.
        if (path.isEmpty())
            continue;
        entries.append({QFileInfo(path).fileName(), modules[i].handle});
    }
    return entries;
}
