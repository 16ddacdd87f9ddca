/*
 * Keeps a program-wide table of storage factories keyed by description, plus the description of
 * the active one, in a function-local static built on its first use. Register, UnRegister and
 * SetClass edit that table. CreateActive looks up the active description and calls its factory.
 */
#include "utRBStorageNone.h"

#include <QHash>

namespace {
struct Registry
{
    QHash<QString, TppIniStoragePlugIns::TFactory> factories;
    QString active;

    Registry()
    {
        factories.insert(TppCustomIniNone::ClassDescription(), [] { return std::make_unique<TppCustomIniNone>(); });
        active = TppCustomIniNone::ClassDescription();
    }
};

Registry& registry()
{
    // Built on the first call, so code that registers during another file's static initialisation
    // still finds the None store already in the table.
    static Registry instance;
    return instance;
}
} // namespace

void TppIniStoragePlugIns::Register(const QString& description, TFactory factory)
{
    // An existing description has its factory replaced, not duplicated.
    registry().factories.insert(description, std::move(factory));
}

void TppIniStoragePlugIns::UnRegister(const QString& description)
{
    // Removing the active description leaves it active by name; CreateActive then falls back to
    // the None store.
    registry().factories.remove(description);
}

bool TppIniStoragePlugIns::IsRegistered(const QString& description)
{
    return registry().factories.contains(description);
}

bool TppIniStoragePlugIns::SetClass(const QString& description)
{
    if (!IsRegistered(description))
        return false;
    registry().active = description;
    return true;
}

QString TppIniStoragePlugIns::ActiveDescription()
{
    return registry().active;
}

std::unique_ptr<TppIniStorage> TppIniStoragePlugIns::CreateActive()
{
    const auto it = registry().factories.constFind(registry().active);
    // The active class was unregistered: keep nothing rather than fail a preview.
    return it == registry().factories.cend() ? std::make_unique<TppCustomIniNone>() : it.value()();
}
