/*
 * Tests the scan dialog TfrmScanImage against SANE configurations chosen through SANE_CONFIG_DIR,
 * with the scanner's settings window, source picker and printer setup replaced by hooks the test
 * installs in init. Most cases drive the form through its named actions and wait until Busy()
 * clears before checking caption, actions, picture or messages. Other cases reach lower layers
 * directly: a scripted TCvScanner, a TCvSaneLibrary whose entry points are the test's own
 * functions, a raw pthread, or a static frame check. Messages the form would show are captured by
 * TScriptedPrompts and compared as text.
 */
#include "CvSaneImage.h"
#include "CvSaneLibrary.h"
#include "CvSaneWorker.h"
#include "fmScanImage.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include <QAction>
#include <QClipboard>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>

namespace {

// A scanning component whose sources and answers the test decides.
class TScriptedScanner : public TCvScanner
{
public:
    // Sources handed to SetSources each time FindSources runs; an empty list means no scanner is
    // found.
    QList<TCvScanSource> sources;
    // Answer reported through SourceLoaded; false makes every load fail.
    bool loads = true;

    // The library hooks report success and do nothing, so this scanner never touches a SANE
    // library.
    bool LoadLibrary() override { return true; }
    bool LibraryLoaded() const override { return true; }
    void UnloadLibrary() override {}
    void FindSources() override
    {
        // Posted through a zero-delay timer, so the list arrives from the event loop after
        // FindSources has returned, as an asynchronous search would deliver it.
        QTimer::singleShot(0, this, [this] { SetSources(sources); });
    }
    void LoadSource(int) override
    {
        // The load result is deferred the same way; the second argument is left empty.
        QTimer::singleShot(0, this, [this] { emit SourceLoaded(loads, {}); });
    }
    // Acquire emits nothing, so a scan through this scanner never yields a page.
    void Acquire(const QList<TCvScanOption>&) override {}
    void CancelAcquire() override {}
};

// Builds a named option carrying its value as text; the test backend's settings all travel as
// strings such as "yes" or "8".
TCvScanOption setting(const char* name, const QString& value)
{
    TCvScanOption option;
    option.Name = QLatin1String(name);
    option.Value = value;
    return option;
}

// Looks up one of the form's actions by object name; it returns null if no action has that name,
// and callers dereference the result directly.
QAction* action(QWidget* form, const char* name)
{
    return form->findChild<QAction*>(QLatin1String(name));
}

// Caption expected while the first virtual test scanner is selected; the next line is the caption
// when no source is selected.
const QString kTestCaption = QStringLiteral("Scan Image - [ Selected Scanner: Noname - Model: frontend-tester ]");
const QString kNoneCaption = QStringLiteral("Scan Image - [ Selected Scanner: NONE - Model: NONE ]");

// A SANE library of one 10 x 10 grey page, whose second read brings the clerk's stop and then
// reports the end of the page, as a backend does whose reader the stop has ended.
namespace StoppedMidPage {
// Worker whose Cancel the fake read calls; the test sets it before acquiring and clears it
// afterwards.
TCvSaneWorker* g_worker = nullptr;
// Counts read calls, so the first can deliver data and the second the stop.
int g_reads = 0;
// Only its address is used, as a non-null handle.
int g_handle = 0;

SANE_Status init(SANE_Int*, SANE_Auth_Callback)
{
    return SANE_STATUS_GOOD;
}
void exit() {}
SANE_Status open(SANE_String_Const, SANE_Handle* handle)
{
    *handle = &g_handle;
    return SANE_STATUS_GOOD;
}
void close(SANE_Handle) {}
const SANE_Option_Descriptor* descriptor(SANE_Handle, SANE_Int)
{
    return nullptr;
}
// Stores 1 for every option and action alike; no descriptor is ever returned, since descriptor
// answers null for all.
SANE_Status control(SANE_Handle, SANE_Int, SANE_Action, void* value, SANE_Int*)
{
    *static_cast<SANE_Int*>(value) = 1; // the option count, itself only
    return SANE_STATUS_GOOD;
}
SANE_Status parameters(SANE_Handle, SANE_Parameters* p)
{
    *p = SANE_Parameters{SANE_FRAME_GRAY, SANE_TRUE, 10, 10, 10, 8};
    return SANE_STATUS_GOOD;
}
SANE_Status start(SANE_Handle)
{
    return SANE_STATUS_GOOD;
}
SANE_Status read(SANE_Handle, SANE_Byte* data, SANE_Int, SANE_Int* length)
{
    // The first call fills one line with 10 bytes of value 0x80, so the page stops after 10 of its
    // 100 bytes.
    if (++g_reads == 1) {
        std::fill(data, data + 10, SANE_Byte(0x80));
        *length = 10;
        return SANE_STATUS_GOOD;
    }
    // On the second call the stop is requested from inside the read, and the end of the page is
    // then reported with nothing read.
    g_worker->Cancel();
    *length = 0;
    return SANE_STATUS_EOF;
}
void cancel(SANE_Handle) {}
} // namespace StoppedMidPage

// A reader thread as SANE's backends start one: it asks, through the function a library loaded at
// run time binds to, to be cancelled at any instruction, then works without a cancellation point
// until told to stop.
namespace CancelledReader {
// Raised by the thread once its cancel type is set, so the test cancels only after that point.
std::atomic_bool g_started{false};
// Set by the test after its cancel request; until then the thread spins in its loop.
std::atomic_bool g_stop{false};
// Set only if the thread got past the loop, meaning it was not cancelled inside it.
std::atomic_bool g_finishedItsWork{false};

void* run(void*)
{
    using Function = int (*)(int, int*);
    // The function is looked up at run time, as a library loaded at run time would bind to it; the
    // pointer is called without a null check.
    const auto setCancelType = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, "pthread_setcanceltype"));
    int old = 0;
    setCancelType(PTHREAD_CANCEL_ASYNCHRONOUS, &old);
    g_started = true;
    // A busy wait with no cancellation point: an asynchronous cancel would end the thread inside
    // this loop.
    while (!g_stop) {
    }
    g_finishedItsWork = true;
    // A deferred cancel, pending since the test's pthread_cancel, is acted on here, so the thread
    // ends as cancelled and the return below is not reached.
    pthread_testcancel();
    return nullptr;
}
} // namespace CancelledReader

} // namespace

// The scan dialog over SANE's virtual test scanner, with the windows of the scanner's side
// answered by the test.
class TestScanImage : public QObject
{
    Q_OBJECT

    TScriptedPrompts m_prompts;
    // Settings the scripted user-interface hook appends to those it is offered; scan sets them
    // before each trigger.
    QList<TCvScanOption> m_extraSettings;
    // Counts how often the source's user interface was shown, reset in init.
    int m_userInterfaceShown = 0;

    static void useSaneFolder(const char* folder)
    {
        // The folder is the compiled-in test directory plus the given subfolder; this file uses
        // "sane" and "sane-none".
        qputenv("SANE_CONFIG_DIR", QByteArray(PR_DEVICES_TEST_DIR "/") + folder);
    }
    static bool waitIdle(const TfrmScanImage& form)
    {
        // Waits up to 30 seconds; false means the form was still busy.
        return QTest::qWaitFor([&form] { return !form.Busy(); }, 30000);
    }
    // Scans one page with the test scanner's own settings added to the offered ones.
    bool scan(TfrmScanImage& form, const QList<TCvScanOption>& extra)
    {
        m_extraSettings = extra;
        // Refuses to scan while the form is busy or when no source is selected, so callers see a
        // failed QVERIFY instead of a scan.
        if (!waitIdle(form) || !action(&form, "actScanImage")->isEnabled())
            return false;
        action(&form, "actScanImage")->trigger();
        // The trigger only starts the scan; waiting for idle is what makes the result readable.
        return waitIdle(form);
    }

private slots:
    // Runs before each test: default SANE folder, default library name, no captured messages, and
    // a user-interface hook that accepts and adds m_extraSettings.
    void init()
    {
        useSaneFolder("sane");
        TCvSaneLibrary::SetLibraryName(QString());
        m_prompts.messages.clear();
        m_userInterfaceShown = 0;
        TfrmScanImage::SetSourceUserInterface([this](QWidget*, QList<TCvScanOption>& settings) {
            ++m_userInterfaceShown;
            settings += m_extraSettings;
            return true;
        });
        // Empty hooks undo any picker or printer setup an earlier test installed.
        TfrmScanImage::SetSourcePicker({});
        TfrmScanImage::SetPrinterSetup({});
    }

    void captionNamesTheSelectedSource()
    {
        TfrmScanImage form;
        QVERIFY(waitIdle(form));
        QCOMPARE(form.windowTitle(), kTestCaption);
        QVERIFY(action(&form, "actScanImage")->isEnabled());
        QVERIFY(!action(&form, "actSaveImage")->isEnabled());

        // The list offers both virtual scanners; cancelling it leaves no source.
        int offered = 0;
        TfrmScanImage::SetSourcePicker([&offered](QWidget*, const QList<TCvScanSource>& sources, int current) {
            offered = int(sources.size());
            // Returns -1, a cancel, when the first source is current, otherwise picks the first;
            // the form starts on source 0, so here the pick is cancelled.
            return current == 0 ? -1 : 0;
        });
        action(&form, "actSelectScanner")->trigger();
        QVERIFY(waitIdle(form));
        QCOMPARE(offered, 2);
        QCOMPARE(form.SelectedSource(), -1);
        QCOMPARE(form.windowTitle(), kNoneCaption);
        QVERIFY(!action(&form, "actScanImage")->isEnabled());
    }

    void noScannerShowsNone()
    {
        // A configuration folder that yields no scanner; the form must show NONE without any
        // message.
        useSaneFolder("sane-none");
        TfrmScanImage form;
        QVERIFY(waitIdle(form));
        QCOMPARE(form.windowTitle(), kNoneCaption);
        QVERIFY(!action(&form, "actScanImage")->isEnabled());
        QVERIFY(m_prompts.messages.isEmpty());
    }

    void missingLibrary_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("select") << QStringLiteral("select");
        QTest::newRow("scan") << QStringLiteral("scan");
    }
    void missingLibrary()
    {
        QFETCH(QString, command);
        // A library name that cannot be loaded, so neither command can reach SANE.
        TCvSaneLibrary::SetLibraryName(QStringLiteral("libsane-not-here.so.1"));
        TfrmScanImage form;
        QCOMPARE(form.windowTitle(), kNoneCaption);
        QVERIFY(m_prompts.messages.isEmpty()); // said only when asked for a scanner
        if (command == QLatin1String("select"))
            form.actSelectScannerExecute();
        else
            form.actScanImageExecute();
        // Both commands produce this same single message, and it is an error.
        QCOMPARE(m_prompts.Texts(),
                 QStringList{QStringLiteral(
                     "The scanning library (SANE) is not installed. Ask your administrator to install it.")});
        QCOMPARE(m_prompts.messages.first().type, TMsgDlgType::mtError);
    }

    void sourceThatDoesNotLoad()
    {
        auto scanner = std::make_unique<TScriptedScanner>();
        // One source given as name, vendor and model; vendor and model fill the caption.
        scanner->sources = {{QStringLiteral("usb:1"), QStringLiteral("Acme"), QStringLiteral("Flat 200")}};
        scanner->loads = false;
        TfrmScanImage form(nullptr, std::move(scanner));
        QVERIFY(waitIdle(form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Scan Image - [ Selected Scanner: Acme - Model: Flat 200 ]"));
        action(&form, "actScanImage")->trigger();
        QVERIFY(waitIdle(form));
        QCOMPARE(m_prompts.Texts(), QStringList{QStringLiteral("The source \"Flat 200\" could not be loaded")});
        // The settings window is never opened for a source that failed to load, and scanning stays
        // available for another try.
        QCOMPARE(m_userInterfaceShown, 0);
        QVERIFY(action(&form, "actScanImage")->isEnabled());
    }

    void framesBecomeOnePicture_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("threePass");
        QTest::addColumn<bool>("handScanner");
        QTest::addColumn<QString>("picture");
        // Each row sets the test backend's mode, depth, pass count and picture, and gives the
        // image format and corner colour the page must have: 1-bit data becomes 8-bit grey or
        // 24-bit colour, while 16-bit data keeps 16 bits per channel.
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QColor>("colour");
        const QString white = QStringLiteral("Solid white");
        const QString black = QStringLiteral("Solid black");
        const QString grey = QStringLiteral("Gray");
        const QString colour = QStringLiteral("Color");
        QTest::newRow("grey 1-bit white")
            << grey << 1 << false << false << white << QImage::Format_Grayscale8 << QColor(Qt::white);
        QTest::newRow("grey 1-bit black")
            << grey << 1 << false << false << black << QImage::Format_Grayscale8 << QColor(Qt::black);
        QTest::newRow("grey 8-bit") << grey << 8 << false << false << white << QImage::Format_Grayscale8
                                    << QColor(Qt::white);
        QTest::newRow("grey 16-bit") << grey << 16 << false << false << white << QImage::Format_Grayscale16
                                     << QColor(Qt::white);
        QTest::newRow("colour 1-bit") << colour << 1 << false << false << white << QImage::Format_RGB888
                                      << QColor(Qt::white);
        QTest::newRow("colour 1-bit black")
            << colour << 1 << false << false << black << QImage::Format_RGB888 << QColor(Qt::black);
        QTest::newRow("colour 8-bit") << colour << 8 << false << false << white << QImage::Format_RGB888
                                      << QColor(Qt::white);
        QTest::newRow("colour 16-bit") << colour << 16 << false << false << white << QImage::Format_RGBX64
                                       << QColor(Qt::white);
        // Three passes deliver colour as separate frames that must be joined into one picture.
        QTest::newRow("colour in three passes")
            << colour << 8 << true << false << white << QImage::Format_RGB888 << QColor(Qt::white);
        // Hand-scanner mode gives a page whose height is not known before it is read.
        QTest::newRow("hand scanner, height unknown")
            << grey << 8 << false << true << white << QImage::Format_Grayscale8 << QColor(Qt::white);
    }
    void framesBecomeOnePicture()
    {
        QFETCH(QString, mode);
        QFETCH(int, depth);
        QFETCH(bool, threePass);
        QFETCH(bool, handScanner);
        QFETCH(QString, picture);
        QFETCH(QImage::Format, format);
        QFETCH(QColor, colour);
        TfrmScanImage form;
        QVERIFY(scan(form, {setting("mode", mode), setting("depth", QString::number(depth)),
                            setting("three-pass", threePass ? QStringLiteral("yes") : QStringLiteral("no")),
                            setting("hand-scanner", handScanner ? QStringLiteral("yes") : QStringLiteral("no")),
                            setting("test-picture", picture)}));
        QCOMPARE(m_prompts.Texts(), QStringList());
        const QImage page = form.Picture();
        QCOMPARE(page.format(), format);
        // Only lower bounds on the size are checked, since this test does not fix the backend's
        // page size.
        QVERIFY(page.width() > 100 && page.height() > 100);
        // Top-left and bottom-right corners are compared, which is enough for the solid pictures
        // used.
        QCOMPARE(page.pixelColor(0, 0).rgb(), colour.rgb());
        QCOMPARE(page.pixelColor(page.width() - 1, page.height() - 1).rgb(), colour.rgb());

        // Saved as a JPEG of the same size.
        QImage jpeg;
        // JPEGImage returns encoded bytes; decoding them proves they form a JPEG of the page's
        // size.
        QVERIFY(jpeg.loadFromData(form.JPEGImage(), "JPG"));
        QCOMPARE(jpeg.size(), page.size());
        QVERIFY(action(&form, "actSaveImage")->isEnabled());
    }

    void feederGivesTheFirstPageOnly()
    {
        TfrmScanImage form;
        // Counts pages the scanner emits; a feeder could offer more than one.
        QSignalSpy pages(form.Twain(), &TCvScanner::PageAcquired);
        QVERIFY(scan(form, {setting("source", QStringLiteral("Automatic Document Feeder"))}));
        QCOMPARE(pages.size(), 1);
        QVERIFY(!form.Picture().isNull());
        // The batch was ended: the feeder is ready for another single page.
        QVERIFY(scan(form, {setting("source", QStringLiteral("Automatic Document Feeder"))}));
        QCOMPARE(pages.size(), 2);
        QCOMPARE(m_prompts.Texts(), QStringList());
    }

    void failedScanKeepsTheDialogUsable()
    {
        TfrmScanImage form;
        QVERIFY(scan(form, {}));
        const QImage first = form.Picture();
        // The backend's read returns an I/O error, so this scan fails; scan still returns true
        // because the form goes idle afterwards.
        QVERIFY(scan(form, {setting("test-picture", QStringLiteral("Solid white")),
                            setting("read-return-value", QStringLiteral("SANE_STATUS_IO_ERROR"))}));
        QCOMPARE(m_prompts.Texts(),
                 QStringList{QStringLiteral("The scanner stopped sending the page: Error during device I/O.")});
        QCOMPARE(form.Picture(), first); // the page before stays
        QVERIFY(action(&form, "actScanImage")->isEnabled());
    }

    void stoppedScanSaysNothing()
    {
        TfrmScanImage form;
        QVERIFY(waitIdle(form));
        // Reads limited in size and delayed keep the scan running long enough for the stop button
        // to be pressed.
        m_extraSettings = {
            setting("read-limit", QStringLiteral("yes")), setting("read-limit-size", QStringLiteral("1")),
            setting("read-delay", QStringLiteral("yes")), setting("read-delay-duration", QStringLiteral("200000"))};
        action(&form, "actScanImage")->trigger();
        // Waits until the stop button is shown, which happens only while a scan is running.
        QVERIFY(QTest::qWaitFor(
            [&form] { return form.findChild<QPushButton*>(QStringLiteral("btnStopScan"))->isVisibleTo(&form); }));
        QVERIFY(!action(&form, "actScanImage")->isEnabled());
        form.findChild<QPushButton*>(QStringLiteral("btnStopScan"))->click();
        QVERIFY(waitIdle(form));
        // A stopped scan leaves no picture, no message and no save.
        QVERIFY(form.Picture().isNull());
        QVERIFY(m_prompts.messages.isEmpty());
        QVERIFY(!action(&form, "actSaveImage")->isEnabled());
    }

    // A page stopped while it is read is never kept as a scan, whatever the scanner reports after
    // the stop.
    void pageStoppedMidwayIsNotKept()
    {
        namespace fake = StoppedMidPage;
        TCvSaneLibrary library;
        QVERIFY(library.Load()); // then every entry point is the test's own
        // Every entry point is replaced, so the worker only ever calls into StoppedMidPage.
        library.init = fake::init;
        library.exit = fake::exit;
        library.open = fake::open;
        library.close = fake::close;
        library.get_option_descriptor = fake::descriptor;
        library.control_option = fake::control;
        library.get_parameters = fake::parameters;
        library.start = fake::start;
        library.read = fake::read;
        library.cancel = fake::cancel;
        TCvSaneWorker worker(&library);
        // Must be set before Acquire, since the second read calls Cancel through it; it is cleared
        // afterwards so nothing later reaches a destroyed worker.
        fake::g_worker = &worker;
        fake::g_reads = 0;
        QSignalSpy acquired(&worker, &TCvSaneWorker::Acquired);
        QSignalSpy failed(&worker, &TCvSaneWorker::Failed);
        // The device name goes to fake::open, which ignores it.
        worker.Open(QStringLiteral("stopped:0"));
        worker.PrepareAcquire();
        // Both reads happen before Acquire returns, as the count checked next shows.
        worker.Acquire({});
        fake::g_worker = nullptr;
        QCOMPARE(fake::g_reads, 2);
        QCOMPARE(acquired.size(), 0);
        QCOMPARE(failed.size(), 1);
        // Exactly one Failed emission, with its second argument true, and no Acquired page.
        QCOMPARE(failed.first().at(1).toBool(), true);
    }

    // A backend's cancelled reader stops at its next cancellation point, never inside the work it
    // was doing (the allocator's, above all, whose lock it would keep for good).
    void backendReaderIsCancelledOnlyWhereItMayStop()
    {
        namespace reader = CancelledReader;
        pthread_t thread;
        QCOMPARE(pthread_create(&thread, nullptr, reader::run, nullptr), 0);
        // Spins until the thread has set its cancel type, so the cancel cannot arrive before that
        // call.
        while (!reader::g_started) {
        }
        pthread_cancel(thread);
        QTest::qWait(50); // an asynchronous cancellation would land in the loop meanwhile
        reader::g_stop = true;
        void* result = nullptr;
        pthread_join(thread, &result);
        // PTHREAD_CANCELED proves the thread was cancelled, and g_finishedItsWork that the cancel
        // took effect only after the loop.
        QCOMPARE(result, PTHREAD_CANCELED);
        QVERIFY(reader::g_finishedItsWork);
    }

    void pageOverTheLimitIsRefused()
    {
        // Zero-initialised, then made a grey 8-bit frame 10001 bytes wide.
        SANE_Parameters p{};
        p.format = SANE_FRAME_GRAY;
        p.depth = 8;
        p.pixels_per_line = 10001;
        p.bytes_per_line = 10001;
        // 10001 x 10000 is 100,010,000 bytes and is refused with TooLargeText; 10001 x 9999 is
        // 99,999,999 bytes and is accepted, so the limit lies between the two.
        p.lines = 10000;
        QString error;
        QVERIFY(!TCvSaneImage::CheckFrame(p, &error));
        QCOMPARE(error, TCvSaneImage::TooLargeText());
        p.lines = 9999;
        QVERIFY(TCvSaneImage::CheckFrame(p, &error));
    }

    void clearCopyAndSave()
    {
        TfrmScanImage form;
        QVERIFY(scan(form, {setting("test-picture", QStringLiteral("Grid"))}));
        action(&form, "actCopyPictureToClipboard")->trigger();
        // Only sizes are compared, since the clipboard may hold the image in another format.
        QCOMPARE(QGuiApplication::clipboard()->image().size(), form.Picture().size());
        action(&form, "actClearImage")->trigger();
        // Clearing drops the picture: no JPEG is left, and both save and clear are turned off.
        QVERIFY(form.JPEGImage().isEmpty());
        QVERIFY(!action(&form, "actSaveImage")->isEnabled());
        QVERIFY(!action(&form, "actClearImage")->isEnabled());
        QVERIFY(scan(form, {}));
        action(&form, "actSaveImage")->trigger();
        // Saving closes the dialog as accepted.
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    void printing()
    {
        TfrmScanImage form;
        QVERIFY(waitIdle(form));
        QTemporaryDir folder;
        const QString pdf = folder.filePath(QStringLiteral("scan.pdf"));
        bool asked = false;
        // The setup hook sends printing to a PDF file instead of a printer; asked records that the
        // setup was reached.
        TfrmScanImage::SetPrinterSetup([&](QWidget*, QPrinter& printer) {
            asked = true;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        action(&form, "actPrintImageLandscape")->trigger();
        // With no picture the form warns and never opens the printer setup.
        QCOMPARE(m_prompts.Texts(), QStringList{QStringLiteral("No image to print")});
        QVERIFY(!asked);

        QVERIFY(scan(form, {setting("test-picture", QStringLiteral("Color pattern")),
                            setting("mode", QStringLiteral("Color"))}));
        action(&form, "actPrintImageLandscape")->trigger();
        QVERIFY(asked);
        QProcess info;
        // Relies on the pdfinfo tool being on the path; its output is checked for the title, one
        // page and a landscape page size.
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished());
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Title:\\s+Scanned Image"))), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(text));
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(text);
        QVERIFY(size.hasMatch());
        // Landscape means the page is wider than it is tall.
        QVERIFY(size.captured(1).toDouble() > size.captured(2).toDouble());
    }
};

PR_TEST_MAIN(TestScanImage)
#include "tst_scanimage.moc"
