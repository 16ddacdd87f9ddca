#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QWidget;

// One temporary copy of a help file and the viewer last opened on it.
struct TCvTempHelpInfo
{
    TCvTempHelpInfo() = default;
    TCvTempHelpInfo(const QString& tempHelpFileName, QProcess* helpWindowHandle)
        : TempFileName(tempHelpFileName), HelpWindowHandle(helpWindowHandle)
    {
    }
    QString TempFileName;
    QPointer<QProcess> HelpWindowHandle;
};

// Routes the program's help requests to an external HTML Help viewer ("xchm" unless the
// environment variable PR_HELP_VIEWER or SetViewerCommand names another). A help file on a network
// file system is first copied to the temporary folder and opened from there; the copies are
// reused while the program runs, and at the end their viewers are closed and the copies deleted.
class TCvHtmlHelp : public QObject
{
    Q_OBJECT
public:
    // Requests of the application's help event.
    static constexpr quint16 HELP_CONTEXT = 1;
    static constexpr quint16 HELP_FINDER = 11; // the table of contents
    // Viewer commands.
    static constexpr quint32 HH_DISPLAY_TOPIC = 0;
    static constexpr quint32 HH_DISPLAY_TOC = 1;

    explicit TCvHtmlHelp(QObject* parent = nullptr);
    ~TCvHtmlHelp() override;

    // The application's help file, the one the help event opens.
    QString HelpFile() const { return m_helpFile; }
    void SetHelpFile(const QString& fileName) { m_helpFile = fileName; }

    // The application's help event; always true. Old ".HLP" files are left to the caller
    // (callHelp true); everything else opens in the viewer.
    bool ApplicationOnHelp(quint16 command, qintptr data, bool& callHelp);
    // A page names a topic of the file for HH_DISPLAY_TOPIC (in place of a context number).
    void OpenHTMLHelpFile(QWidget* owner, const QString& helpFileName, quint32 command, quint32 data,
                          const QString& page = QString());
    // The application's help file opened on one of its pages (F1 in a window with a page).
    void ShowTopic(const QString& page);

    // The folder of this run's copies: private to the user and the run (created at the first call),
    // removed with its copies at the end.
    QString CopyFolder();

    // The copies in use, by the help file's full path in lower case.
    const QMap<QString, TCvTempHelpInfo>& TempFiles() const { return slTempFiles; }

    // 0 on success; 1 source unreadable, 2 destination not created, 3 read error, 4 write error,
    // 5 source date unreadable. A failed copy is removed.
    static int CopyHelpFile(const QString& source, const QString& destination);
    static bool IsOnNetworkDrive(const QString& fileName);

    static QString ViewerCommand();
    static void SetViewerCommand(const QString& command); // empty: PR_HELP_VIEWER or "xchm"

    // The program's one instance, installed as the application's help event: F1 opens the page of
    // the focused window (CvHelpTopics), or the contents where it has none.
    static TCvHtmlHelp* Instance();
    static void Install();
    static void Uninstall();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Starts the viewer; nullptr (and a message) when it cannot be started.
    QProcess* HtmlHelp(QWidget* owner, const QString& fileName, quint32 command, quint32 data, const QString& page);
    QString TempCopyName(const QString& fileName);

    QString m_helpFile;
    std::unique_ptr<QTemporaryDir> m_copyFolder;
    QMap<QString, TCvTempHelpInfo> slTempFiles;
};
