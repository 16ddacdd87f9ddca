/*
 * Drives the attachments frame through its buttons, menu actions, grid keys, drag and drop and
 * modal dialogs, checking both what the frame shows and what lands in Permit_Attachments. Each
 * test gets a freshly created database suite, a connection to its PERMITS database, a temporary
 * folder for source files and save targets, scripted prompts, and a fixture that hosts the frame.
 * Answers queued on the scripted prompts are handed out in order to the frame's file pickers,
 * input boxes and confirmations. Cleanup first checks that no unscripted prompt appeared and then
 * tears the objects down in reverse order of creation. Command states are compared as a six-digit
 * string of 1s and 0s built by commandStates.
 */
#include "AttachmentsFrameFixture.h"
#include "CvDBLib.h"
#include "CvSQLDatabase.h"
#include "faAttachments.h"
#include "ModalDriver.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <sys/stat.h>

// The attachments frame driven through its controls, on both back ends.
class TestAttachmentsFrame : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    // Shared by the fixture and by the direct SQL checks, so it must outlive the fixture; cleanup
    // resets it only after the fixture is gone.
    std::unique_ptr<TCvSQLDatabase> m_conn;
    std::unique_ptr<TAttachmentsFrameFixture> m_attachments;
    std::unique_ptr<TScriptedPrompts> m_prompts;
    // Replaced in each init; the previous folder and every file written into it go with the old
    // object.
    std::unique_ptr<QTemporaryDir> m_files;

    // Returns the full path of the written file; a failed open or a short write stops the whole
    // run, since every later comparison would rest on a file that is not there.
    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = m_files->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // A "<missing>" marker instead of an empty array keeps an absent file apart from an empty one
    // in comparisons.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Counts rows of every owner; each test starts from a new suite, so the count covers only what
    // the test itself stored.
    int rows() { return QueryScalar(m_conn.get(), QStringLiteral("SELECT COUNT(*) FROM Permit_Attachments")).toInt(); }

    // Keys reach the frame's shortcuts only from the focused grid of the active window.
    void pressOnGrid(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* grid = m_attachments->Control("wdgrAttachments");
        m_attachments->Host()->activateWindow();
        // Keyboard shortcuts are checked against the active window, so the host must be active
        // before the grid takes focus.
        QVERIFY(QTest::qWaitForWindowActive(m_attachments->Host()));
        grid->setFocus();
        QTest::keyClick(grid, key, modifiers);
    }

    // Enabled states of Add, Open, Save As, Delete, Edit Comments and Refresh, buttons and menu
    // items agreeing.
    QString commandStates()
    {
        // Each command adds one digit, in the order listed below; for example "011001" means Open,
        // Save As and Refresh are enabled and the rest are not.
        QString states;
        // Refresh has no menu item, so its null entry skips the agreement check and only the
        // button's state counts.
        const std::pair<const char*, const char*> commands[] = {{"tbAdd", "miAddFromFile"},
                                                                {"tbOpen", "miOpen"},
                                                                {"tbSaveAs", "miSaveAs"},
                                                                {"tbDelete", "miDelete"},
                                                                {"tbEditComments", "miEditComments"},
                                                                {"tbRefresh", nullptr}};
        for (const auto& [button, item] : commands) {
            const bool enabled = m_attachments->Control(button)->isEnabled();
            // A disagreement returns a readable message in place of the digits, so the failing
            // comparison names the pair that differs.
            if (item && m_attachments->Action(item)->isEnabled() != enabled)
                return QStringLiteral("%1 and %2 disagree").arg(QLatin1String(button), QLatin1String(item));
            states += enabled ? QLatin1Char('1') : QLatin1Char('0');
        }
        return states;
    }

    // Relies on the add making the new row the data module's current attachment, whose key is
    // returned for later SQL.
    QString addOneFile(const QString& name, const QByteArray& content)
    {
        m_prompts->QueueFileNames({writeFile(name, content)});
        m_attachments->Action("miAddFromFile")->trigger();
        return m_attachments->Frame()->dtmAttachments()->CurrentAttachment()->UniqueKey;
    }

private slots:
    // The suite must exist before the connection string is built, and the connection before the
    // fixture that is given it.
    void init()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_conn = std::make_unique<TCvSQLDatabase>();
        m_conn->SetConnectString(m_db->ConnectionString(QStringLiteral("PERMITS")));
        m_conn->Connect();
        m_files = std::make_unique<QTemporaryDir>();
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_attachments = std::make_unique<TAttachmentsFrameFixture>(m_conn.get(), false);
    }
    // Unscripted prompts are checked while the objects that raised them still exist, and row locks
    // are released while the connection is still open.
    void cleanup()
    {
        QVERIFY2(m_prompts->unexpected.isEmpty(), qPrintable(m_prompts->unexpected.join(QLatin1Char('|'))));
        m_attachments.reset();
        m_prompts.reset();
        ReleaseRowLockList();
        m_conn.reset();
        m_db.reset();
    }

    // Add, Open, Save As, Delete, Edit Comments, Refresh.
    void commandsFollowRightsAndRows_data()
    {
        // Each row sets whether the frame is bound to an owner, whether one attachment exists,
        // whether editing is on, the delete access level, the AddedByFKey written onto that
        // attachment, and the expected states of Add, Open, Save As, Delete, Edit Comments and
        // Refresh.
        QTest::addColumn<bool>("bound");
        QTest::addColumn<bool>("withRow");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("access");
        QTest::addColumn<QString>("rowAddedBy");
        QTest::addColumn<QString>("states");
        // Without an owner every command is off, Refresh included.
        QTest::newRow("no owner yet") << false << false << true << int(salFull) << QString()
                                      << QStringLiteral("000000");
        // An empty list leaves only Add and Refresh, as no row can be opened, saved, deleted or
        // commented.
        QTest::newRow("empty list") << true << false << true << int(salFull) << QString() << QStringLiteral("100001");
        QTest::newRow("full rights") << true << true << true << int(salFull) << QString() << QStringLiteral("111111");
        // Editing off turns off Add, Delete and Edit Comments, while Open, Save As and Refresh
        // stay on.
        QTest::newRow("view only") << true << true << false << int(salNone) << QString() << QStringLiteral("011001");
        // Lacking the delete right turns off Delete alone; the other commands follow editing and
        // the row.
        QTest::newRow("no delete right") << true << true << true << int(salNone) << QString()
                                         << QStringLiteral("111011");
        // With limited access, a row whose AddedByFKey is left empty keeps Delete on, while one
        // set to another key below turns it off.
        QTest::newRow("limited, own row")
            << true << true << true << int(salLimited) << QString() << QStringLiteral("111111");
        QTest::newRow("limited, another's row") << true << true << true << int(salLimited)
                                                << QStringLiteral("SomeoneElse0000000001") << QStringLiteral("111011");
    }
    void commandsFollowRightsAndRows()
    {
        QFETCH(bool, bound);
        QFETCH(bool, withRow);
        QFETCH(bool, editing);
        QFETCH(int, access);
        QFETCH(QString, rowAddedBy);
        QFETCH(QString, states);
        // Rows that add an attachment are all bound, since the add needs an owner.
        if (bound)
            m_attachments->Bind();
        if (withRow) {
            const QString key = addOneFile(QStringLiteral("a.txt"), QByteArray("a"));
            // The added-by key is overwritten after the add, and RefreshClick reloads the list so
            // the frame judges the row by the new value.
            m_conn->ExecSQL(QStringLiteral("UPDATE Permit_Attachments SET AddedByFKey = ? WHERE UniqueKey = ?"),
                            {rowAddedBy, key});
            m_attachments->Frame()->RefreshClick();
        }
        // Access and editing are set last, after the row exists, so the states read reflect both
        // settings together.
        m_attachments->Frame()->SetAccessDelete(TCvAccessLevel(access));
        m_attachments->Frame()->SetEditingEnabled(editing);
        QCOMPARE(commandStates(), states);
        // Add From Clipboard has no button of its own; it must follow Add's digit.
        QCOMPARE(m_attachments->Action("miAddFromClipboard")->isEnabled(), states[0] == QLatin1Char('1'));
    }

    // Insert on the grid adds every file the picker returns; the third name carries quotes,
    // semicolons, brackets and other punctuation that must pass through as plain data.
    void addFromFileStoresEveryChosenFile()
    {
        m_attachments->Bind();
        const QStringList files{writeFile(QStringLiteral("one.txt"), "1"), writeFile(QStringLiteral("two.pdf"), "22"),
                                writeFile(QStringLiteral("O'Brien; \"x\" & #1 (final) [v2] {a} ~!@$%^=+,.txt"), "333")};
        m_prompts->QueueFileNames(files);
        pressOnGrid(Qt::Key_Insert);
        QCOMPARE(m_attachments->Frame()->RecordCount(), 3);
        QCOMPARE(rows(), 3);
        // The progress panel is shown only while files are stored and is hidden again once the
        // batch ends.
        QVERIFY(m_attachments->Control("pnlProgress")->isHidden());
        // The list is ordered by file name, so "two.pdf" comes last, after the punctuated name
        // starting with "O'" and after "one.txt".
        QCOMPARE(m_attachments->Frame()->dtmAttachments()->AttachmentList().Last()->FileName,
                 QStringLiteral("two.pdf"));
    }

    // A file that cannot be stored takes the batch with it; one too large is only skipped.
    void addFromFileIsAllOrNothing()
    {
        m_attachments->Bind();
        const QString fifo = m_files->filePath(QStringLiteral("pipe"));
        // A named pipe is not a regular file, so the store refuses it midway through the batch;
        // the earlier "a.txt" must not stay either.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        m_prompts->QueueFileNames(
            {writeFile(QStringLiteral("a.txt"), "a"), fifo, writeFile(QStringLiteral("b.txt"), "b")});
        m_attachments->Action("miAddFromFile")->trigger();
        QCOMPARE(rows(), 0);
        QCOMPARE(m_attachments->Frame()->RecordCount(), 0);
        QVERIFY(m_prompts->messages.last().text.contains(QStringLiteral("is not a regular file")));

        // Resizing a one-byte file makes it one byte over the limit without writing those bytes,
        // so the check must go by the reported size.
        const QString large = writeFile(QStringLiteral("large.bin"), "x");
        QFile sparse(large);
        QVERIFY(sparse.open(QIODevice::ReadWrite) &&
                sparse.resize(m_attachments->Frame()->dtmAttachments()->MaxAttachmentSize() + 1));
        sparse.close();
        m_prompts->QueueFileNames(
            {writeFile(QStringLiteral("a.txt"), "a"), large, writeFile(QStringLiteral("b.txt"), "b")});
        m_attachments->Action("miAddFromFile")->trigger();
        // Two rows: "a.txt" and "b.txt" from this batch, the oversized file skipped with a
        // message, and nothing left from the failed batch above.
        QCOMPARE(rows(), 2);
        QVERIFY(m_prompts->messages.last().text.startsWith(
            QStringLiteral("[") + large + QStringLiteral("] is too large to be added as an attachment.")));
    }

    // While a file is stored the window goes on handling what the display asks of it (here a
    // label that changes and must be painted again), and a close of the window waits.
    void windowPaintsWhileAFileIsStored()
    {
        m_attachments->Bind();
        // The frame is kept to the top left so the label placed further out is painted by the
        // host, not covered by the frame.
        m_attachments->Frame()->setGeometry(0, 0, 400, 300);
        auto* uncovered = new QLabel(QStringLiteral("under the dialog"), m_attachments->Host());
        uncovered->setGeometry(500, 320, 200, 40); // clear of the frame, which paints itself
        uncovered->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_attachments->Host()));
        // Counts paints of the label that happen after its text changed and while the progress
        // panel is visible, which is only during the store.
        struct TPaintWatch : QObject
        {
            QWidget* panel = nullptr;
            int paintsDuringWork = 0;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Paint && panel->isVisible() &&
                    static_cast<QLabel*>(watched)->text() == QLatin1String("changed"))
                    ++paintsDuringWork;
                return false;
            }
        } watch;
        watch.panel = m_attachments->Frame()->findChild<QWidget*>(QStringLiteral("pnlProgress"));
        uncovered->installEventFilter(&watch);
        // With 16-byte chunks the 4096-byte file takes 256 chunks, giving the store many turns at
        // handling pending events.
        m_attachments->Frame()->dtmAttachments()->SetChunkSize(16);
        // A zero timer fires only when events are processed, so the text change, and the paint it
        // causes, can only come from inside the store's work.
        QTimer::singleShot(0, uncovered, [uncovered] { uncovered->setText(QStringLiteral("changed")); });
        // The posted close reaches the host during the store; the host must still be visible
        // afterwards.
        QCoreApplication::postEvent(m_attachments->Host(), new QCloseEvent);
        addOneFile(QStringLiteral("big.bin"), QByteArray(4096, 'x'));
        QVERIFY(watch.paintsDuringWork > 0);
        QVERIFY(m_attachments->Host()->isVisible());
        QCOMPARE(m_attachments->Frame()->dtmAttachments()->CurrentAttachment()->FileName, QStringLiteral("big.bin"));
    }

    // The Size title sorts by the stored size, not by its text; the icon's by file name.
    void titlesSortByWhatTheyShow()
    {
        // Sizes of 2048, 900 and 1500 bytes give a byte order (900, 1500, 2048) that tells sorting
        // by size apart from sorting by name.
        m_attachments->Bind();
        m_prompts->QueueFileNames({writeFile(QStringLiteral("a.txt"), QByteArray(2048, 'a')),
                                   writeFile(QStringLiteral("b.txt"), QByteArray(900, 'b')),
                                   writeFile(QStringLiteral("c.txt"), QByteArray(1500, 'c'))});
        m_attachments->Action("miAddFromFile")->trigger();
        auto* grid = m_attachments->Frame()->findChild<QTableView*>(QStringLiteral("wdgrAttachments"));
        const auto names = [this] {
            QStringList list;
            for (const auto& info : m_attachments->Frame()->dtmAttachments()->AttachmentList())
                list.append(info->FileName);
            return list.join(QLatin1Char(','));
        };
        // The header's click signal is emitted directly, in place of a mouse click, to reach the
        // frame's sort handling.
        emit grid->horizontalHeader()->sectionClicked(2); // Size
        QCOMPARE(names(), QStringLiteral("b.txt,c.txt,a.txt"));
        // A second click on the same title reverses the order.
        emit grid->horizontalHeader()->sectionClicked(2);
        QCOMPARE(names(), QStringLiteral("a.txt,c.txt,b.txt"));
        // The icon column sorts by file name, giving a, b, c.
        emit grid->horizontalHeader()->sectionClicked(0); // the icon
        QCOMPARE(names(), QStringLiteral("a.txt,b.txt,c.txt"));
    }

    void droppedFilesAreAdded()
    {
        m_attachments->Bind();
        QWidget* viewport =
            m_attachments->Frame()->findChild<QAbstractItemView*>(QStringLiteral("wdgrAttachments"))->viewport();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(writeFile(QStringLiteral("dropped.txt"), "d")),
                      QUrl::fromLocalFile(writeFile(QStringLiteral("dropped2.txt"), "e"))});
        // The viewport must accept the drag enter, or no drop would follow in a real drag.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        QCOMPARE(m_attachments->Frame()->RecordCount(), 2);

        // With editing off, the same drag is refused at the enter stage.
        m_attachments->Frame()->SetEditingEnabled(false);
        QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &refused);
        QVERIFY(!refused.isAccepted());
    }

    void linksAndClipboardImages()
    {
        m_attachments->Bind();
        // The input box's answer becomes the link; its stored name runs host and path together
        // with the path's extension replaced by ".url".
        m_prompts->QueueInput(QStringLiteral("https://example.com/a/b.html"));
        m_attachments->Action("miAddURL")->trigger();
        QCOMPARE(m_attachments->Frame()->dtmAttachments()->CurrentAttachment()->FileName,
                 QStringLiteral("example.comab.url"));

        // An empty clipboard yields only a message and no row.
        QGuiApplication::clipboard()->clear();
        m_attachments->Action("miAddFromClipboard")->trigger();
        QCOMPARE(m_prompts->messages.last().text, QStringLiteral("No bitmap images are in the clipboard."));

        QImage image(32, 16, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QGuiApplication::clipboard()->setImage(image);
        // Two names are queued for the filename prompt; the stored name comes from the second, the
        // one with a slash in it not being used.
        m_prompts->QueueInput(QStringLiteral("bad/name"));
        m_prompts->QueueInput(QStringLiteral("front page.png"));
        m_attachments->Action("miAddFromClipboard")->trigger();
        QVERIFY(m_prompts->Texts().contains(QStringLiteral("Enter a filename for the clipboard image attachment.")));
        const TCvAttachmentInfo* stored = m_attachments->Frame()->dtmAttachments()->CurrentAttachment();
        // The entered ".png" gives way to ".jpg", and the saved copy is read back as an image of
        // the clipboard's 32 by 16 size.
        QCOMPARE(stored->FileName, QStringLiteral("front page.jpg"));
        const QString copy = m_files->filePath(QStringLiteral("copy.jpg"));
        QVERIFY(m_attachments->Frame()->dtmAttachments()->SaveAttachmentToFile(stored->UniqueKey, copy));
        QCOMPARE(QImage(copy).size(), QSize(32, 16));
        // One link and one image; the failed clipboard attempt added no row.
        QCOMPARE(rows(), 2);
    }

    void saveAsAndDeleteAsk()
    {
        m_attachments->Bind();
        const QString key = addOneFile(QStringLiteral("letter.txt"), QByteArray("Dear clerk"));
        const QString target = m_files->filePath(QStringLiteral("saved.txt"));
        m_prompts->QueueFileName(target);
        m_attachments->Action("miSaveAs")->trigger();
        QCOMPARE(readFile(target), QByteArray("Dear clerk"));

        // Answering No to the confirmation leaves the row in place.
        m_prompts->QueueAnswer(mrNo);
        pressOnGrid(Qt::Key_Delete);
        QCOMPARE(m_prompts->messages.last().text, QStringLiteral("Delete attachment?"));
        QCOMPARE(rows(), 1);
        m_prompts->QueueAnswer(mrYes);
        // The toolbar button asks the same confirmation; Yes removes the row and the commands
        // return to the empty-list states.
        static_cast<QToolButton*>(m_attachments->Control("tbDelete"))->click();
        QCOMPARE(rows(), 0);
        QCOMPARE(commandStates(), QStringLiteral("100001"));
        Q_UNUSED(key);
    }

    void commentsAreEditedInTheirDialog()
    {
        m_attachments->Bind();
        const QString key = addOneFile(QStringLiteral("note.txt"), QByteArray("n"));
        // The driver handles the dialogs that open, one callback each in the order given.
        TModalDriver driver;
        driver.Then([](QWidget* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Comments"));
            dialog->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("Signed copy\nsecond line"));
            // Accept is queued so it runs from the dialog's own event loop after the callback
            // returns.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        // The second dialog's edits are rejected, so the first text must be what the row keeps.
        driver.Then([](QWidget* dialog) {
            dialog->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("thrown away"));
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        });
        m_attachments->Action("miEditComments")->trigger();
        m_attachments->Action("miEditComments")->trigger();
        QVERIFY(driver.Done());
        QCOMPARE(QueryScalar(m_conn.get(),
                             QStringLiteral("SELECT Comments FROM Permit_Attachments WHERE UniqueKey = :K"), {key})
                     .toString(),
                 QStringLiteral("Signed copy\nsecond line"));
        // A failed lock on a row that does not exist shows LockRow reports failure, so the next
        // call succeeding means the row is free.
        QVERIFY(!LockRow(m_conn.get(), QStringLiteral("Permit_Attachments"), QStringLiteral("NoSuchRow")));
        QVERIFY(LockRow(m_conn.get(), QStringLiteral("Permit_Attachments"), key)); // the dialog's lock is gone
    }

    void devicesAddThroughTheFrame()
    {
        m_attachments->Bind();
        auto* scanner = new QAction(QStringLiteral("Add Image From &Scanner..."));
        // An added source action goes to the end of the add menu, and its enabled state follows
        // editing.
        m_attachments->Frame()->AddSourceAction(scanner);
        QCOMPARE(m_attachments->Frame()->pmAddSourceMenu()->actions().last(), scanner);
        QVERIFY(!scanner->isEnabled() == !m_attachments->Frame()->EditingEnabled());

        // The comment passed with the file is stored on the new row.
        QVERIFY(m_attachments->Frame()->AddFileAttachment(writeFile(QStringLiteral("Recording.wav"), "RIFF"),
                                                          QStringLiteral("Interview")));
        QCOMPARE(m_attachments->Frame()->dtmAttachments()->CurrentAttachment()->Comments, QStringLiteral("Interview"));
        // A path with no file behind it returns false and leaves the row count at one.
        QVERIFY(!m_attachments->Frame()->AddFileAttachment(m_files->filePath(QStringLiteral("missing.wav"))));
        QCOMPARE(rows(), 1);
        // The answer "page" to the given prompt becomes "page.jpg".
        m_prompts->QueueInput(QStringLiteral("page"));
        QVERIFY(m_attachments->Frame()->AddImageAttachment(
            QByteArray("\xFF\xD8"), QStringLiteral("ScannedImage.jpg"),
            QStringLiteral("Enter a filename for the scanned image attachment.")));
        QCOMPARE(m_attachments->Frame()->dtmAttachments()->CurrentAttachment()->FileName, QStringLiteral("page.jpg"));
    }

    void hiddenFrameDoesNothing()
    {
        m_attachments->Bind();
        m_attachments->Host()->hide();
        // With the host hidden no input box is asked for; cleanup would report any prompt that did
        // appear.
        m_attachments->Action("miAddURL")->trigger(); // no input box asked
        QCOMPARE(rows(), 0);
    }
};

PR_TEST_MAIN(TestAttachmentsFrame)

#include "tst_db_attachmentsframe.moc"
