#pragma once

#include <functional>
#include <memory>
#include <QDateTime>
#include <QString>

// Where the report windows keep settings of their own (the preview's window state and zoom, the
// print dialog's choices): a pluggable store, one class active for the whole run.
class TppIniStorage
{
public:
    virtual ~TppIniStorage() = default;
    virtual void EraseSection(const QString& section) = 0;
    virtual bool ReadBool(const QString& section, const QString& ident, bool defaultValue) = 0;
    virtual QDateTime ReadDate(const QString& section, const QString& ident, const QDateTime& defaultValue) = 0;
    virtual QDateTime ReadDateTime(const QString& section, const QString& ident, const QDateTime& defaultValue) = 0;
    virtual double ReadFloat(const QString& section, const QString& ident, double defaultValue) = 0;
    virtual int ReadInteger(const QString& section, const QString& ident, int defaultValue) = 0;
    virtual QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) = 0;
    virtual QDateTime ReadTime(const QString& section, const QString& ident, const QDateTime& defaultValue) = 0;
    virtual void WriteBool(const QString& section, const QString& ident, bool value) = 0;
    virtual void WriteDate(const QString& section, const QString& ident, const QDateTime& value) = 0;
    virtual void WriteDateTime(const QString& section, const QString& ident, const QDateTime& value) = 0;
    virtual void WriteFloat(const QString& section, const QString& ident, double value) = 0;
    virtual void WriteInteger(const QString& section, const QString& ident, int value) = 0;
    virtual void WriteString(const QString& section, const QString& ident, const QString& value) = 0;
    virtual void WriteTime(const QString& section, const QString& ident, const QDateTime& value) = 0;
};

// The store that keeps nothing: every read returns the default it is given and every write is
// dropped, so each preview starts from the layouts' own settings and nothing is left behind.
class TppCustomIniNone : public TppIniStorage
{
public:
    static QString ClassDescription() { return QStringLiteral("None"); }
    static QString DefaultStorageName() { return QString(); }

    void EraseSection(const QString&) override {}
    bool ReadBool(const QString&, const QString&, bool defaultValue) override { return defaultValue; }
    QDateTime ReadDate(const QString&, const QString&, const QDateTime& defaultValue) override { return defaultValue; }
    QDateTime ReadDateTime(const QString&, const QString&, const QDateTime& defaultValue) override
    {
        return defaultValue;
    }
    double ReadFloat(const QString&, const QString&, double defaultValue) override { return defaultValue; }
    int ReadInteger(const QString&, const QString&, int defaultValue) override { return defaultValue; }
    QString ReadString(const QString&, const QString&, const QString& defaultValue) override { return defaultValue; }
    QDateTime ReadTime(const QString&, const QString&, const QDateTime& defaultValue) override { return defaultValue; }
    void WriteBool(const QString&, const QString&, bool) override {}
    void WriteDate(const QString&, const QString&, const QDateTime&) override {}
    void WriteDateTime(const QString&, const QString&, const QDateTime&) override {}
    void WriteFloat(const QString&, const QString&, double) override {}
    void WriteInteger(const QString&, const QString&, int) override {}
    void WriteString(const QString&, const QString&, const QString&) override {}
    void WriteTime(const QString&, const QString&, const QDateTime&) override {}
};

// The registered stores by description, and the one the report windows use. The store that
// keeps nothing is registered and active from the start.
class TppIniStoragePlugIns
{
public:
    using TFactory = std::function<std::unique_ptr<TppIniStorage>()>;
    static void Register(const QString& description, TFactory factory);
    static void UnRegister(const QString& description);
    static bool IsRegistered(const QString& description);
    // Makes the registered store of that description the active one; false when there is none.
    static bool SetClass(const QString& description);
    static QString ActiveDescription();
    // A store of the active class.
    static std::unique_ptr<TppIniStorage> CreateActive();
};
