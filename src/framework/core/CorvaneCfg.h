#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The suite's settings file "Corvane.ini" (or, on a mobile workstation, "Brintel.ini" beside the
// program): where it is, the few keys the framework needs, and the connection-string overlay.
// The file is only read, never written. A "Paths" key missing from a file in an installation's
// "Corvane.Cfg" folder reads as setup writes it (HelpPath <root>/Help, LibPath ..\Lib), so a
// workstation's file needs only its connection.
class TCorvaneIni : public QObject
{
    Q_OBJECT
public:
    // With loadNow, the file is located and read at once (raising EIniFileException on failure).
    explicit TCorvaneIni(QObject* parent = nullptr, bool loadNow = true);

    // The load sequence: mobile test, locate the file, read the settings.
    void Loaded();

    bool OverrideIniFileName() const { return m_overrideIniFileName; }
    void SetOverrideIniFileName(bool value);
    bool OverrideSettings() const { return m_overrideSettings; }
    void SetOverrideSettings(bool value);

    QString CorvaneIni() const { return m_corvaneIni; }
    void SetCorvaneIni(const QString& fileName);

    QString ConnectionString() const; // base string with the overlay merged in
    void SetConnectionString(const QString& value);
    QString ConnectionStringOverlay() const { return m_connectionStringOverlay; }
    void SetConnectionStringOverlay(const QString& value) { m_connectionStringOverlay = value; }

    bool IsMobile() const { return m_isMobile; }
    void SetIsMobile(bool value);
    bool PagingEnabled() const { return m_pagingEnabled; }
    void SetPagingEnabled(bool value);
    QString HelpFilePath() const { return m_helpFilePath; }
    void SetHelpFilePath(const QString& value);
    QString LogFilePath() const { return m_logFilePath; }
    void SetLogFilePath(const QString& value);
    QString ServerKey() const { return m_serverKey; }
    void SetServerKey(const QString& value);
    QString LibPathUnexpanded() const { return m_libPathUnexpanded; }
    void SetLibPathUnexpanded(const QString& value);
    QString LibPath() const { return ExpandLibPath(m_libPathUnexpanded, m_corvaneIni); }

    static QString ApplyConnectionStringOverlay(const QString& original, const QString& overlay);
    // connectionString with the login (User ID, Password, Integrated Security) and the TLS
    // settings (SSL Mode, SSL Root Cert) of loginSource in place of its own: a login and what
    // the workstation trusts are the workstation's, never a shared table's.
    static QString WithLoginOf(const QString& connectionString, const QString& loginSource);
    static QString ExpandLibPath(const QString& libPath, const QString& settingsFile);
    // The installation folder that holds the settings file's "Corvane.Cfg" folder, ending with "/";
    // empty for a file that lies elsewhere (a mobile workstation's "Brintel.ini").
    static QString InstallationRoot(const QString& settingsFile);
    // The settings file that the search order finds for a program file; raises when none exists.
    static QString LocateSettingsFile(const QString& programFileName);

private:
    void ComputeIsMobile();
    void ReadSettings();
    void RequireOverrideSettings(const char* property) const;

    bool m_overrideIniFileName = false;
    bool m_overrideSettings = false;
    bool m_isMobile = false;
    bool m_pagingEnabled = false;
    QString m_corvaneIni;
    QString m_connectionString;
    QString m_connectionStringOverlay;
    QString m_helpFilePath;
    QString m_logFilePath;
    QString m_serverKey;
    QString m_libPathUnexpanded;
};

// The questions every connection asks by program ID: its connection string, help and log folders.
class TCvCustomConfigInfo : public TCorvaneIni
{
    Q_OBJECT
public:
    using TCorvaneIni::TCorvaneIni;

    virtual QString LookupProgramValue(const QString& programId, const QString& fieldName,
                                       const QString& defaultValue) = 0;
    virtual QString GetConnectString(const QString& programId);
    virtual QString GetHelpPath(const QString& programId);
    virtual QString GetLogPath(const QString& programId);
    virtual void GetProgramList(QStringList& programs) = 0;

    // Only a form designer ever skips lookups; the running program always reads False.
    bool SkipLookups() const { return false; }
    void SetSkipLookups(bool) {}
};
