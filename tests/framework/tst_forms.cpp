/*
 * Checks how themed forms take the system message font, and how the splash behaves while objects
 * are created at start. The font tests install a provider that returns a Liberation Sans font at a
 * chosen size. They then build a sample form and read the sizes the form and its children end
 * with; cleanup removes the provider after each test. The splash tests step its progress by hand
 * or through InitializeObjects, whose factories look at the splash while they run. Those tests end
 * with DestroyOwned, so nothing they registered with the application carries into the next test.
 */
#include "CvApplication.h"
#include "CvExceptions.h"
#include "fmSplash.h"
#include "TestMain.h"
#include "utThemeSupport.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextEdit>
#include <QtTest>
#include <QVBoxLayout>

namespace {
// A form with followers of every kind the font rule tells apart.
class TfrmSample : public TOrvThemeForm
{
public:
    // Same family as the form and 2 points larger. With a 12-point system font it must end at 11
    // in Liberation Sans: the clamped 9 plus its difference of 2.
    QLabel* bigger = new QLabel(this);
    // A face other than the form's. The test expects both its family and its size to stay
    // untouched at Courier 14.
    QLabel* otherFace = new QLabel(this);
    // Has no font of its own, so it shows whatever size the form ends with.
    QLabel* inherits = new QLabel(this);
    // Given the same enlarged font as bigger, yet the test expects it to keep 12 points, so the
    // font rule leaves this edit out.
    QTextEdit* rich = new QTextEdit(this);
    // Set by FormCreate. fontAtCreate records the form's font at that moment, so the tests can
    // check that the font is set up before FormCreate runs.
    bool created = false;
    QFont fontAtCreate;

    TfrmSample()
    {
        // The designed 10 points are the base from which each follower's difference is measured.
        QFont designed(QStringLiteral("DejaVu Sans"), 10);
        setFont(designed);
        QFont big = designed;
        big.setPointSizeF(12);
        bigger->setFont(big);
        otherFace->setFont(QFont(QStringLiteral("Courier"), 14));
        rich->setFont(big);
        // Called last, once every child has its designed font. The tests expect FormCreate to have
        // run by the time this returns, with the themed font already applied.
        AfterConstruction();
    }

protected:
    void FormCreate() override
    {
        created = true;
        fontAtCreate = font();
    }
};
} // namespace

class TestForms : public QObject
{
    Q_OBJECT

    static void setSystemFont(qreal points)
    {
        // The lambda captures points by value, so the provider keeps returning this size after the
        // helper returns, until another call or cleanup replaces it.
        TOrvThemeForm::SetSystemMessageFontProvider(
            [points] { return QFont(QStringLiteral("Liberation Sans"), points); });
    }

private slots:
    // Installs an empty provider after every test, so a stub size never leaks into the next one.
    void cleanup() { TOrvThemeForm::SetSystemMessageFontProvider({}); }

    // The system size is held between 8 and 9 points: 12 comes down to 9, 7 goes up to 8, and 8 or
    // 9 pass unchanged.
    void clampsTheSystemFont_data()
    {
        QTest::addColumn<qreal>("system");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("12 gives 9") << 12.0 << 9.0;
        QTest::newRow("7 gives 8") << 7.0 << 8.0;
        QTest::newRow("8 stays") << 8.0 << 8.0;
        QTest::newRow("9 stays") << 9.0 << 9.0;
    }
    void clampsTheSystemFont()
    {
        QFETCH(qreal, system);
        QFETCH(qreal, expected);
        setSystemFont(system);
        TfrmSample form;
        QCOMPARE(form.font().pointSizeF(), expected);
        // Only the size is clamped; the family is taken from the system font as it is.
        QCOMPARE(form.font().family(), QStringLiteral("Liberation Sans"));
        QVERIFY(form.created);
        QCOMPARE(form.fontAtCreate.pointSizeF(), expected); // the font is in place before FormCreate
    }

    void followersKeepTheirDifference()
    {
        setSystemFont(12);
        TfrmSample form;
        QCOMPARE(form.bigger->font().family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(form.bigger->font().pointSizeF(), 11.0); // 9 + (12 - 10)
        // inherits has no font of its own and takes the form's clamped 9.
        QCOMPARE(form.inherits->font().pointSizeF(), 9.0);
        QCOMPARE(form.otherFace->font().family(), QStringLiteral("Courier"));
        QCOMPARE(form.otherFace->font().pointSizeF(), 14.0);
        // The text edit keeps its designed 12 even though it shares the form's family.
        QCOMPARE(form.rich->font().pointSizeF(), 12.0);
    }

    void systemFontChangeReachesOpenForms()
    {
        // The form is built at 8 points, with bigger at 10. After the change the provider gives 9,
        // and the event alone must bring the form to 9 and bigger to 9 + 2 = 11, without
        // rebuilding the form.
        setSystemFont(8);
        TfrmSample form;
        setSystemFont(9);
        QEvent change(QEvent::ApplicationFontChange);
        QCoreApplication::sendEvent(&form, &change);
        QCOMPARE(form.font().pointSizeF(), 9.0);
        QCOMPARE(form.bigger->font().pointSizeF(), 11.0);
    }

    // The expected positions match step × 100 / steps in integer arithmetic. With 3 steps that is
    // 100/3 = 33, 200/3 = 66 and 300/3 = 100, so the last step lands on 100.
    void splashSteps_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<QList<int>>("positions");
        QTest::newRow("five") << 5 << QList<int>{20, 40, 60, 80, 100};
        QTest::newRow("three truncates") << 3 << QList<int>{33, 66, 100};
    }
    void splashSteps()
    {
        QFETCH(int, steps);
        QFETCH(QList<int>, positions);
        TfrmSplash splash;
        // A new splash starts at zero progress with its header hidden; the first step makes the
        // header visible.
        QCOMPARE(splash.Progress(), 0);
        QCOMPARE(splash.MaxSteps(), 10);
        QVERIFY(!splash.HeaderVisible());
        QCOMPARE(splash.ModuleName(), QStringLiteral("Permits & Registration"));
        for (int position : positions) {
            // The blanks around the name are trimmed before it is put between brackets in the
            // caption.
            splash.PrimaryStepIt(steps, QStringLiteral("  Permit Tables "));
            QVERIFY(splash.HeaderVisible());
            QCOMPARE(splash.PrimaryCaption(), QStringLiteral("Initializing [Permit Tables]..."));
            QCOMPARE(splash.Progress(), position);
        }
    }

    // A message box over the splash (an error while starting) looks like every other: none of the
    // splash's colours reach it.
    void aMessageBoxOverTheSplashLooksLikeAnyOther()
    {
        TfrmSplash splash;
        splash.PrimaryStepIt(5, QStringLiteral("Permit Tables"));
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        const QString text = QStringLiteral("The database server's certificate was refused.");
        // One box is parented to the splash and the other has no parent. Both must be exposed
        // before their labels are grabbed.
        QMessageBox overSplash(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, &splash);
        QMessageBox alone(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok);
        for (QMessageBox* box : {&overSplash, &alone}) {
            box->show();
            QVERIFY(QTest::qWaitForWindowExposed(box));
        }
        // Renders the box's text label to an image; a missing label yields a null image.
        const auto textOf = [](QMessageBox& box) {
            auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            return label ? label->grab().toImage() : QImage();
        };
        // Guards the comparison below, since two null images would compare equal even if both
        // labels were missing.
        QVERIFY(!textOf(alone).isNull());
        QCOMPARE(textOf(overSplash), textOf(alone));
        QCOMPARE(overSplash.palette().color(QPalette::Window), alone.palette().color(QPalette::Window));
        // The splash keeps its own.
        const auto* caption = splash.findChild<QLabel*>(QStringLiteral("lblPrimaryCaption"));
        // The caption colour is the splash's own, so the box's matching palette above does not
        // come from a splash that lacks colours.
        QCOMPARE(caption->palette().color(QPalette::WindowText), QColor(47, 96, 187));
    }

    void initializeObjectsCreatesInOrder()
    {
        // At each factory call, seen and captions collect the progress and caption of any splash
        // among the top-level widgets.
        QList<int> seen;
        QStringList captions;
        // Each item writes its created object into refs through its pointer.
        QObject* refs[3] = {};
        QList<TCvCreationItem> items;
        for (int i = 0; i < 3; ++i) {
            items.append(TCvCreationItem(
                &refs[i],
                [&, i] {
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (auto* splash = qobject_cast<TfrmSplash*>(w)) {
                            seen.append(splash->Progress());
                            captions.append(splash->PrimaryCaption());
                        }
                    auto* object = new QObject;
                    object->setObjectName(QString::number(i));
                    return object;
                },
                QStringLiteral("Item %1").arg(i), false));
        }
        TfrmSplash::InitializeObjects(items, true);
        // With three items, the splash stands at 25, 50 and 75 while each one is being created.
        QCOMPARE(seen, (QList<int>{25, 50, 75}));
        QCOMPARE(captions.last(), QStringLiteral("Initializing [Item 2]..."));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(refs[i]->objectName(), QString::number(i));
        // After the run, the override cursor is restored and no splash is left open.
        QVERIFY(!QGuiApplication::overrideCursor());
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<TfrmSplash*>(w));
        // Clears what this run registered with the application; the last test shows this also
        // clears MainForm.
        TCvApplication::DestroyOwned();
    }

    void initializeObjectsCleansUpOnFailure()
    {
        QObject* first = nullptr;
        QObject* third = nullptr;
        // The second factory throws before returning anything, so it needs no target pointer.
        QList<TCvCreationItem> items{
            TCvCreationItem(
                &first, [] { return new QObject; }, QStringLiteral("one"), false),
            TCvCreationItem(
                nullptr, []() -> QObject* { throw EIniFileException(QStringLiteral("Corvane.ini not found.")); },
                QStringLiteral("two"), false),
            TCvCreationItem(
                &third, [] { return new QObject; }, QStringLiteral("three"), false),
        };
        // The exception leaves InitializeObjects with its type unchanged.
        QVERIFY_THROWS_EXCEPTION(EIniFileException, TfrmSplash::InitializeObjects(items, true));
        // Creation stops at the failing item: the first object exists, and the third factory never
        // ran.
        QVERIFY(first);
        QVERIFY(!third);
        // The cursor and the splash are cleaned up on the exception path too.
        QVERIFY(!QGuiApplication::overrideCursor());
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<TfrmSplash*>(w));
        TCvApplication::DestroyOwned();
    }

    void firstAppCreatedFormIsTheMainForm()
    {
        QObject* module = nullptr;
        QObject* mainForm = nullptr;
        QObject* second = nullptr;
        // The first object is a plain QObject and is passed over. The first QDialog created
        // becomes the main form, and the later one does not replace it.
        TfrmSplash::InitializeObjects({TCvCreationItem(
                                           &module, [] { return new QObject; }, QStringLiteral("module"), true),
                                       TCvCreationItem(
                                           &mainForm, [] { return new QDialog; }, QStringLiteral("main"), true),
                                       TCvCreationItem(
                                           &second, [] { return new QDialog; }, QStringLiteral("other"), true)},
                                      false);
        QCOMPARE(TCvApplication::MainForm(), mainForm);
        TCvApplication::DestroyOwned();
        // DestroyOwned also clears the main form.
        QVERIFY(!TCvApplication::MainForm());
    }
};

PR_TEST_MAIN(TestForms)
#include "tst_forms.moc"
