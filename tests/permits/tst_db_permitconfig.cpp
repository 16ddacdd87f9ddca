/*
 * Drives the agency permit configuration form offscreen against a test database that init builds
 * afresh for each test. Each test creates users with permit rights and starts the permit main form
 * for one of them. It then has the agency's PERMITCONFIG row located or created, and works the
 * form's controls. Results are checked twice: on the widgets and datasets, and on rows read
 * straight back with SQL. Modal dialogs are answered by a TModalDriver queued before the click
 * that opens them, and message boxes and file choosers by TScriptedPrompts. cleanup tears things
 * down in reverse order and fails the test if any prompt went unanswered.
 */
#include "CvApplication.h"
#include "CvDBImage.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "dmAccess.h"
#include "dmEMPMAST.h"
#include "dmMastCfg.h"
#include "dmMNI.h"
#include "dmPermits.h"
#include "fmCfgLogoImage.h"
#include "fmCfgSignature.h"
#include "fmPermitConfig.h"
#include "fmPermitMain.h"
#include "LoginTestData.h"
#include "ModalDriver.h"
#include "PermitModules.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The agency name passed to every lookup and compared against stored names.
const QString kAgency = QStringLiteral("Demo County Sheriff's Office");
// The abbreviation both users are added under; stored() and configKey() find the agency row by it.
const QString kAbbrev = QStringLiteral("XY");
} // namespace

// The agency permit configuration offscreen: finding or creating the agency's row, editing and
// saving it under each RUN level, its two pictures, and its collection locations.
class TestPermitConfig : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLoginTestData> m_data;
    // Queued answers for message boxes and file dialogs; its unexpected list collects prompts that
    // had no answer queued.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    // The main form, which is the config form's parent widget; it must outlive m_form, so cleanup
    // resets m_form first.
    std::unique_ptr<TfrmPermitMain> m_main;
    // The configuration form shown by open(); null in tests that only call start().
    std::unique_ptr<TfrmPermitConfig> m_form;
    // Holds the picture files the picture tests write; init checks it is valid before anything
    // else.
    QTemporaryDir m_files;

    // Every user gets the same agency abbreviation, so each one's configuration is the kAbbrev
    // row.
    void addUser(const QString& name, const QString& perNo, const QHash<QString, QString>& levels)
    {
        // levels maps right names to level codes such as "FA", "LA" or "XX".
        m_data->AddOsUser(name, perNo, kAbbrev, levels);
    }

    // Sets up the permit modules for the user and builds the main form, but does not open the
    // configuration form.
    void start(const QString& user)
    {
        // The modules are created before the main form and destroyed in cleanup only after both
        // forms are gone.
        TPermitModules::Create(user);
        m_main = std::make_unique<TfrmPermitMain>();
        // QVERIFY in a helper returns only from the helper, so a failed start is recorded but the
        // caller goes on.
        QVERIFY(m_main->Started());
    }

    // The form shown (not modally) on the agency's row, as the configuration command opens it.
    void open(const QString& user)
    {
        // The form is built on whatever row LocateAgencyConfig leaves current, so the lookup must
        // come first.
        start(user);
        // Finds the agency's row by name or abbreviation, or creates it, and leaves
        // dtmPermits->tblConfig on it (see the first test).
        TfrmPermitConfig::LocateAgencyConfig(kAgency, kAbbrev);
        // Built after the lookup, with the main form as parent.
        m_form = std::make_unique<TfrmPermitConfig>(m_main.get());
        // show() rather than exec(), so the test keeps control and can click inside the form.
        m_form->show();
    }

    // Reads one column of the agency's configuration row straight from the database, bypassing the
    // form's datasets, so it sees only posted values. The column name is spliced into the SQL; the
    // abbreviation is bound as a parameter.
    QVariant stored(const QString& column)
    {
        return m_data->Scalar(
            QStringLiteral("PERMITS"),
            QStringLiteral("SELECT %1 FROM PERMITCONFIG WHERE RPTAGENCY_ABBREV = :Abbrev").arg(column), {kAbbrev});
    }
    // Reads one column of the Permit_Locations row with the given name, again from the database
    // rather than from qryLocations.
    QVariant storedLocation(const QString& location, const QString& column)
    {
        // Locations are matched by name only, so the tests give every location a distinct name.
        return m_data->Scalar(QStringLiteral("PERMITS"),
                              QStringLiteral("SELECT %1 FROM Permit_Locations WHERE Location = :Location").arg(column),
                              {location});
    }
    // The agency row's key; a location belongs to the agency when its FK_Agency equals this.
    QString configKey() { return stored(QStringLiteral("UNIQUEKEY")).toString(); }

    // Finds a control by object name anywhere under the form.
    template <class T> T* child(const char* name) const
    {
        T* widget = m_form->findChild<T*>(QLatin1String(name));
        // A missing name aborts the whole run with qFatal instead of crashing later on a null
        // pointer.
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    // Replaces the field's text by selecting it all and typing over it with real key events, so
    // the editors react as they do to a user. For example, "Demo County Sheriff's Office" selected
    // and then "Demo County SO" typed leaves "Demo County SO".
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Lists the titles of the tabs that are shown, in order. count() also includes hidden tabs,
    // which is why each index is checked with isTabVisible.
    QStringList visibleTabs() const
    {
        auto* tabs = child<QTabWidget>("pcConfig");
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i))
                titles.append(tabs->tabText(i));
        return titles;
    }

    // Answers the location dialog: a name (null keeps it), the Active box and OK or Cancel.
    static TModalDriver::Action answerLocation(const QString& location, Qt::CheckState active, bool ok)
    {
        // Captures by value because the lambda runs later, when the dialog opens inside the button
        // click.
        return [location, active, ok](QWidget* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Add/Edit Collection Location"));
            // A null QString leaves the dialog's name as it is; any other text replaces it.
            if (!location.isNull())
                typeInto(dialog->findChild<QLineEdit*>(QStringLiteral("dbeLocation")), location);
            auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("dbcbActive"));
            // PartiallyChecked means "leave the box alone". Otherwise the box is clicked only when
            // its state differs, so one click reaches the wanted state. For example, an unticked
            // box and Qt::Checked give one click, while a ticked box and Qt::Checked give none.
            if (active != Qt::PartiallyChecked && box->checkState() != active)
                box->click();
            // Closing by OK or Cancel ends the dialog's modal loop, which lets the button click
            // that opened it return.
            dialog->findChild<QPushButton*>(ok ? QStringLiteral("btnOK") : QStringLiteral("btnCancel"))->click();
        };
    }
    // The click runs the modal dialog to its end before returning. The driver must then report
    // itself done with nothing unexpected; any unexpected entries are joined with '|' into the
    // failure text.
    void runDriven(TModalDriver& driver, QPushButton* button)
    {
        button->click();
        QVERIFY(driver.Done());
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(QLatin1Char('|'))));
    }

private slots:
    void init()
    {
        // The picture tests write into this directory, so it must exist before any test runs.
        QVERIFY(m_files.isValid());
        // Prompts are created before the database and users, so they are in place before any form
        // can raise a message.
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_data = std::make_unique<TLoginTestData>();
        // The settings text turns on Windows authentication and turns off access to all agencies,
        // so each user sees only its own agency's data.
        QVERIFY2(m_data->Create(QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\nAllowAllAgencyAccess=0\n")),
                 qPrintable(m_data->Error()));
        // CONF gets the base permit rights plus full configure rights and LA taxicab rights.
        QHash<QString, QString> full = TLoginTestData::PermitRights();
        full.insert(QStringLiteral("CONFIGURE"), QStringLiteral("FA"));
        full.insert(QStringLiteral("TAXICAB"), QStringLiteral("LA"));
        addUser(QStringLiteral("CONF"), QStringLiteral("1001"), full);
        // The same hash is reused, so RUNLA has everything CONF has, plus RUN at LA and bicycles
        // at XX. The limited-run test relies on both: the panel is disabled and the bicycle tab is
        // hidden.
        full.insert(QStringLiteral("RUN"), QStringLiteral("LA"));
        full.insert(QStringLiteral("BICYCLES"), QStringLiteral("XX"));
        addUser(QStringLiteral("RUNLA"), QStringLiteral("1002"), full);
    }
    void cleanup()
    {
        // The form goes before its parent, the main form. Deleting the parent first would delete
        // the form's widget as its Qt child and leave m_form pointing at freed memory.
        m_form.reset();
        m_main.reset();
        // The modules are destroyed only after every form built on them is gone.
        TPermitModules::Destroy();
        m_data.reset();
        // Checked after teardown, so a prompt raised while closing the forms also fails the test.
        QVERIFY2(m_prompts->unexpected.isEmpty(), qPrintable(m_prompts->unexpected.join(QLatin1Char('|'))));
        m_prompts.reset();
    }

    // Three starting states: no row for the agency, a row holding only the abbreviation under
    // another name, and a row holding only the name with a null abbreviation. The name expected
    // afterwards is kAgency when the row is created or found by name, and the old name when it is
    // found by abbreviation.
    void theAgencyRowIsFoundByNameOrAbbreviationOrCreated_data()
    {
        QTest::addColumn<QVariant>("existingName");
        QTest::addColumn<QVariant>("existingAbbrev");
        QTest::addColumn<QString>("name");

        QTest::newRow("none: created") << QVariant() << QVariant() << kAgency;
        QTest::newRow("by abbreviation") << QVariant(QStringLiteral("Old Name")) << QVariant(kAbbrev)
                                         << QStringLiteral("Old Name");
        QTest::newRow("by name, abbreviation filled in") << QVariant(kAgency) << QVariant() << kAgency;
    }
    void theAgencyRowIsFoundByNameOrAbbreviationOrCreated()
    {
        QFETCH(QVariant, existingName);
        QFETCH(QVariant, existingAbbrev);
        QFETCH(QString, name);
        // Another agency's row is inserted in every case, so the row count of 2 below shows that
        // exactly one row was matched or added. For example, "none: created" gives AB plus the new
        // row, which is 2.
        m_data->Exec(
            QStringLiteral("PERMITS"),
            QStringLiteral("INSERT INTO PERMITCONFIG (UNIQUEKEY, RPTAGENCY, RPTAGENCY_ABBREV) VALUES (?, ?, ?)"),
            {NewUniqueKey(), QStringLiteral("Abbot City Police"), QStringLiteral("AB")});
        // In the "none" row both values are null, so no second row is inserted here.
        if (!existingName.isNull())
            m_data->Exec(
                QStringLiteral("PERMITS"),
                QStringLiteral("INSERT INTO PERMITCONFIG (UNIQUEKEY, RPTAGENCY, RPTAGENCY_ABBREV) VALUES (?, ?, ?)"),
                {NewUniqueKey(), existingName, existingAbbrev});
        start(QStringLiteral("CONF"));

        // The padded name and abbreviation show they are trimmed: the stored values below compare
        // equal to the unpadded constants.
        TfrmPermitConfig::LocateAgencyConfig(QStringLiteral("  ") + kAgency, kAbbrev + QStringLiteral(" "));
        TCvMSTable* config = dtmPermits->tblConfig();
        QCOMPARE(config->FieldByName(QStringLiteral("RPTAGENCY")).AsString(), name);
        QCOMPARE(config->FieldByName(QStringLiteral("RPTAGENCY_ABBREV")).AsString(), kAbbrev);
        // Browse state means a created or updated row was posted, not left open for editing.
        QCOMPARE(config->State(), TDataSetState::dsBrowse);
        // Two rows: the AB row, plus the one found or created.
        QCOMPARE(m_data->Scalar(QStringLiteral("PERMITS"), QStringLiteral("SELECT COUNT(*) FROM PERMITCONFIG")).toInt(),
                 2);
        // The row is checked again in the database, not only in the dataset.
        QCOMPARE(stored(QStringLiteral("RPTAGENCY")).toString(), name);
    }

    // A user with full configure rights: the panel is editable, all five permit types have tabs,
    // and closing posts every edit.
    void fullRightsEditTheRowAndSaveItOnClosing()
    {
        open(QStringLiteral("CONF"));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Configuration Settings"));
        QVERIFY(child<QFrame>("pnlConfig")->isEnabled());
        // "&&" shows a literal ampersand and "&C" makes C the mnemonic, so the button reads "Save
        // & Close".
        QCOMPARE(child<QPushButton>("bbClose")->text(), QStringLiteral("Save && &Close"));
        QCOMPARE(visibleTabs(),
                 QStringList({QStringLiteral("Agency Info"), QStringLiteral("Collection Locations"),
                              QStringLiteral("ADULT ENTERTAINMENT PERMIT"), QStringLiteral("BICYCLE REGISTRATION"),
                              QStringLiteral("CONCEALED HANDGUN PERMIT"), QStringLiteral("TAXICAB DRIVER PERMIT"),
                              QStringLiteral("WEAPON PURCHASE PERMIT")}));
        // The form opens on the Agency Info page.
        QCOMPARE(child<QTabWidget>("pcConfig")->currentWidget()->objectName(), QStringLiteral("tsAgencyInfo"));
        // isVisibleTo judges visibility against the form rather than the screen, so the check
        // holds offscreen too.
        QVERIFY(!child<QLineEdit>("dbeCWHDR")->isVisibleTo(m_form.get()));

        typeInto(child<QLineEdit>("dbeRPTAGENCY"), QStringLiteral("Demo County SO"));
        typeInto(child<QLineEdit>("dbeADHDR"), QStringLiteral("ADULT PERMIT"));
        typeInto(child<QLineEdit>("dbeWPHDR"), QStringLiteral("PURCHASE"));
        // The message holds a line break, so it is set directly instead of being typed.
        child<QPlainTextEdit>("dbmCHMessage")->setPlainText(QStringLiteral("Carry it.\nAlways."));
        auto* size = child<QComboBox>("dbcbTCRPTSIZE");
        // The last size entry's display text differs from what is stored: "6\" W x 4\" H" is saved
        // as "4x6" (checked below).
        QCOMPARE(size->itemText(size->count() - 1), QStringLiteral("6\" W x 4\" H"));
        size->setCurrentIndex(size->count() - 1);
        // setCurrentIndex does not emit activated, so the signal a user's choice would raise is
        // emitted by hand.
        emit size->activated(size->count() - 1);
        // The edits leave the row in dsEdit; nothing reaches the database until Close.
        QCOMPARE(dtmPermits->tblConfig()->State(), TDataSetState::dsEdit);

        // Close hides the form and posts the row.
        child<QPushButton>("bbClose")->click();
        QVERIFY(!m_form->isVisible());
        QCOMPARE(dtmPermits->tblConfig()->State(), TDataSetState::dsBrowse);
        QCOMPARE(stored(QStringLiteral("RPTAGENCY")).toString(), QStringLiteral("Demo County SO"));
        QCOMPARE(stored(QStringLiteral("ADHDR")).toString(), QStringLiteral("ADULT PERMIT"));
        QCOMPARE(stored(QStringLiteral("WPHDR")).toString(), QStringLiteral("PURCHASE"));
        QCOMPARE(stored(QStringLiteral("CHMessage")).toString(), QStringLiteral("Carry it.\nAlways."));
        QCOMPARE(stored(QStringLiteral("TCRPTSIZE")).toString(), QStringLiteral("4x6"));
        // A successful save raises no message.
        QVERIFY(m_prompts->messages.isEmpty());
    }

    // RUNLA has RUN at LA, so the agency panel is disabled and the button is plain Close. Weapon
    // purchase is marked unavailable here, which hides its tab even though the user holds rights
    // to it. Bicycles is hidden because the user's level for it is XX.
    void limitedRunLevelKeepsTheNameAndHidesTypesWithoutRightsOrAvailability()
    {
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("UPDATE PERMITTYPES SET AVAILABLE = 0 WHERE CODE = 'WP'"));
        open(QStringLiteral("RUNLA"));
        QVERIFY(!child<QFrame>("pnlConfig")->isEnabled());
        QCOMPARE(child<QPushButton>("bbClose")->text(), QStringLiteral("&Close"));
        QCOMPARE(visibleTabs(),
                 QStringList({QStringLiteral("Agency Info"), QStringLiteral("Collection Locations"),
                              QStringLiteral("ADULT ENTERTAINMENT PERMIT"), QStringLiteral("CONCEALED HANDGUN PERMIT"),
                              QStringLiteral("TAXICAB DRIVER PERMIT")}));

        typeInto(child<QLineEdit>("dbeRPTAGENCY"), QStringLiteral("Renamed")); // disabled: ignored
        // The taxicab header still takes typing and is saved on Close, while the name keeps
        // kAgency.
        typeInto(child<QLineEdit>("dbeTCHDR"), QStringLiteral("TAXI"));
        child<QPushButton>("bbClose")->click();
        QCOMPARE(stored(QStringLiteral("RPTAGENCY")).toString(), kAgency);
        QCOMPARE(stored(QStringLiteral("TCHDR")).toString(), QStringLiteral("TAXI"));
    }

    // Choosing a taxicab picture stores the chosen path, with native separators, in TCBACKGROUND.
    // The row is posted at once, so the dataset is back in browse.
    void aTaxicabPictureIsStoredByItsFileNameOnly()
    {
        open(QStringLiteral("CONF"));
        const QString file = m_files.filePath(QStringLiteral("background.png"));
        // A small blank picture; only its file name matters here.
        QImage(20, 10, QImage::Format_RGB32).save(file);
        // The next file dialog returns this path.
        m_prompts->QueueFileName(file);
        child<QPushButton>("btnBackground")->click();
        QCOMPARE(stored(QStringLiteral("TCBACKGROUND")).toString(), QDir::toNativeSeparators(file));
        QCOMPARE(child<QLineEdit>("dbeTCBACKGROUND")->text(), QDir::toNativeSeparators(file));
        QCOMPARE(dtmPermits->tblConfig()->State(), TDataSetState::dsBrowse);

        // An empty name stands for a cancelled dialog.
        m_prompts->QueueFileName(QString()); // cancelled: nothing changes
        child<QPushButton>("btnSignature")->click();
        QVERIFY(stored(QStringLiteral("TCSignature")).isNull());
        QCOMPARE(dtmPermits->tblConfig()->State(), TDataSetState::dsBrowse);
    }

    // Rows for the logo and the signature button. Each row gives the field the picture lands in,
    // the dialog and remove-button captions, the question asked before removal, and the message
    // after it.
    void pictures_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("removeCaption");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("removed");

        QTest::newRow("logo") << QStringLiteral("btnMainImage") << QStringLiteral("AgencyImage")
                              << QStringLiteral("Agency Logo (JPG IMAGE 400x300)") << QStringLiteral("&Remove Logo")
                              << QStringLiteral("Remove The Logo?") << QStringLiteral("Picture has been removed.");
        QTest::newRow("signature") << QStringLiteral("btnSigImage") << QStringLiteral("Signature")
                                   << QStringLiteral("Signature (JPG IMAGE 400x300)")
                                   << QStringLiteral("&Remove Signature")
                                   << QStringLiteral("Remove The Signature Image?")
                                   << QStringLiteral("Picture of has been removed.");
    }
    // Opens the picture dialog from the config form and works it from inside the modal driver. It
    // loads a picture, checks what was stored, saves a copy to a file, and then removes the
    // picture: once refused, then accepted twice.
    void pictures()
    {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(QString, caption);
        QFETCH(QString, removeCaption);
        QFETCH(QString, question);
        QFETCH(QString, removed);
        open(QStringLiteral("CONF"));
        // 120x90 solid red; the centre pixel and the size are checked after the round trip through
        // the stored field.
        QImage picture(120, 90, QImage::Format_RGB32);
        picture.fill(QColor(200, 30, 30));
        const QString source = m_files.filePath(QStringLiteral("source.png"));
        QVERIFY(picture.save(source));
        // Target for the Save button; the file does not exist beforehand.
        const QString copy = m_files.filePath(QStringLiteral("copy.jpg"));

        TModalDriver driver;
        // The lambda runs inside the modal loop of the button click at the end. Capturing by
        // reference holds up because runDriven returns before the locals go out of scope.
        driver.Then([&](QWidget* dialog) {
            auto* form = qobject_cast<TfrmCfgImage*>(dialog);
            QVERIFY(form);
            // The dialog must be one of the two global picture forms; both globals are null again
            // once it closes (checked after runDriven).
            QVERIFY(form == frmCfgLogoImage || form == frmCfgSignature);
            QCOMPARE(form->windowTitle(), caption);
            // The dialog's buttons are found by object name because both kinds share one layout.
            auto* remove = form->findChild<QPushButton*>(QStringLiteral("btnRemove"));
            QCOMPARE(remove->text(), removeCaption);
            QVERIFY(!form->findChild<QPushButton*>(QStringLiteral("btnPaste"))->isVisible());
            // The focus the form gives, whether or not its window is active yet.
            QCOMPARE(form->focusWidget(), form->findChild<QPushButton*>(QStringLiteral("btnClose")));

            // The file dialog opened by Load returns the PNG source.
            m_prompts->QueueFileName(source);
            form->findChild<QPushButton*>(QStringLiteral("btnLoad"))->click();
            // Load stores the picture at once, and the stored bytes are JPEG even though the
            // source is PNG.
            const QByteArray bytes = stored(field).toByteArray();
            QVERIFY(bytes.startsWith("\xFF\xD8")); // JPEG
            const QImage back = QImage::fromData(bytes);
            QCOMPARE(back.size(), picture.size());
            const QColor pixel = back.pixelColor(60, 45);
            // JPEG is lossy, so the colour is checked within a margin: red within 8 of 200, and
            // green and blue under 40, against the source's 30.
            QVERIFY2(qAbs(pixel.red() - 200) < 8 && pixel.green() < 40 && pixel.blue() < 40, qPrintable(pixel.name()));
            // The image control is read-only, so clearing it directly throws. Removal goes through
            // the Remove button.
            QVERIFY(form->Image()->ReadOnly());
            QVERIFY_THROWS_EXCEPTION(EDBEditError, form->Image()->ClearPicture());

            m_prompts->QueueFileName(copy);
            form->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
            // The saved copy decodes at the source's size.
            QCOMPARE(QImage(copy).size(), picture.size());

            // Answering No to the question keeps the stored picture.
            m_prompts->QueueAnswer(mrNo);
            remove->click();
            QVERIFY(!stored(field).isNull());
            // The second pass finds the field already null but still asks and reports, which adds
            // a second question/removed pair.
            for (int twice = 0; twice < 2; ++twice) { // removing when nothing is stored still reports it
                m_prompts->QueueAnswer(mrYes);
                remove->click();
                QVERIFY(stored(field).isNull());
            }
            form->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
        });
        // The picture button's name is converted to Latin-1 for child(), which takes a C string.
        runDriven(driver, child<QPushButton>(button.toLatin1().constData()));
        QVERIFY(!frmCfgLogoImage && !frmCfgSignature);
        // Five texts in order: the refused question, then a question and a "removed" message for
        // each of the two accepted removals.
        QCOMPARE(m_prompts->Texts(), QStringList({question, question, removed, question, removed}));
        QCOMPARE(dtmPermits->tblConfig()->State(), TDataSetState::dsBrowse);
    }

    // Adds, edits, cancels and switches collection locations through the location dialog and the
    // switch button. Each step is checked in the database, in qryLocations, and in the grid style
    // used for inactive rows.
    void collectionLocationsAreAddedEditedAndSwitched()
    {
        open(QStringLiteral("CONF"));
        TCvMSQuery* locations = dtmPermits->qryLocations();
        // The agency row was just created by open(), so it has no locations.
        QVERIFY(locations->IsEmpty());
        TModalDriver driver;

        // Edit on an empty list adds; Active untouched (unticked) stores 0, drawn struck out.
        driver.Then(answerLocation(QStringLiteral("CITY HALL"), Qt::PartiallyChecked, true));
        // Pressed on an empty list, Edit opens the dialog to add a row.
        runDriven(driver, child<QPushButton>("pbEdit"));
        // The new location is tied to the agency row through FK_Agency.
        QCOMPARE(storedLocation(QStringLiteral("CITY HALL"), QStringLiteral("FK_Agency")).toString(), configKey());
        QCOMPARE(storedLocation(QStringLiteral("CITY HALL"), QStringLiteral("Include")), QVariant(0));
        QCOMPARE(locations->FieldByName(QStringLiteral("Location")).AsString(), QStringLiteral("CITY HALL"));
        // The grid style for row 0 is a QFont with strike-out for an inactive location; for an
        // active one it is an invalid QVariant (checked further down).
        QVERIFY(m_form->cxGridDBTableViewStylesGetContentStyle(0).value<QFont>().strikeOut());

        driver.Then(answerLocation(QStringLiteral("ANNEX"), Qt::Checked, true));
        runDriven(driver, child<QPushButton>("pbAdd"));
        QCOMPARE(storedLocation(QStringLiteral("ANNEX"), QStringLiteral("Include")).toInt(), 1);
        // After the add, the new ANNEX row is the current one.
        QCOMPARE(locations->RecordCount(), 2);
        QCOMPARE(locations->FieldByName(QStringLiteral("Location")).AsString(), QStringLiteral("ANNEX"));
        // Kept to show that later edits and switches change the same row rather than making a new
        // one.
        const QString annexKey = locations->FieldByName(QStringLiteral("UniqueKey")).AsString();

        // A cancelled edit changes nothing and releases the row.
        driver.Then(answerLocation(QStringLiteral("GONE"), Qt::Unchecked, false));
        // The dialog is answered with Cancel, so the new name and the unticked box are discarded.
        runDriven(driver, child<QPushButton>("pbEdit"));
        // Cancelling releases the row: the query is back in browse, on the same record, and the
        // stored Include is still 1.
        QCOMPARE(locations->State(), TDataSetState::dsBrowse);
        QCOMPARE(locations->FieldByName(QStringLiteral("UniqueKey")).AsString(), annexKey);
        QCOMPARE(storedLocation(QStringLiteral("ANNEX"), QStringLiteral("Include")).toInt(), 1);

        // Renaming through Edit updates the row in place: ANNEX WEST has ANNEX's key, and
        // unticking stores 0.
        driver.Then(answerLocation(QStringLiteral("ANNEX WEST"), Qt::Unchecked, true));
        runDriven(driver, child<QPushButton>("pbEdit"));
        QCOMPARE(storedLocation(QStringLiteral("ANNEX WEST"), QStringLiteral("UniqueKey")).toString(), annexKey);
        QCOMPARE(storedLocation(QStringLiteral("ANNEX WEST"), QStringLiteral("Include")).toInt(), 0);
        QCOMPARE(locations->FieldByName(QStringLiteral("UniqueKey")).AsString(), annexKey);
        // RecNo is 1-based while the style function takes a 0-based row, hence the minus one.
        const QFont struck = m_form->cxGridDBTableViewStylesGetContentStyle(locations->RecNo() - 1).value<QFont>();
        QVERIFY(struck.strikeOut());
        // The inactive style also sets a 13-pixel font.
        QCOMPARE(struck.pixelSize(), 13);

        // Switching: inactive becomes 1, then back to 0.
        child<QPushButton>("pbActiveSwitch")->click();
        // The switch flips Include from 0 to 1 and keeps the same row current.
        QCOMPARE(storedLocation(QStringLiteral("ANNEX WEST"), QStringLiteral("Include")).toInt(), 1);
        QCOMPARE(locations->FieldByName(QStringLiteral("UniqueKey")).AsString(), annexKey);
        // An active row gets no style, only an invalid QVariant.
        QVERIFY(!m_form->cxGridDBTableViewStylesGetContentStyle(locations->RecNo() - 1).isValid());
        // Locate makes CITY HALL current, so the next two switches act on it: 0 becomes 1, then 1
        // becomes 0.
        QVERIFY(locations->Locate(QStringLiteral("Location"), QStringLiteral("CITY HALL")));
        child<QPushButton>("pbActiveSwitch")->click();
        QCOMPARE(storedLocation(QStringLiteral("CITY HALL"), QStringLiteral("Include")).toInt(), 1);
        child<QPushButton>("pbActiveSwitch")->click();
        QCOMPARE(storedLocation(QStringLiteral("CITY HALL"), QStringLiteral("Include")).toInt(), 0);
        // Editing and switching added no rows: still the two added earlier.
        QCOMPARE(
            m_data->Scalar(QStringLiteral("PERMITS"), QStringLiteral("SELECT COUNT(*) FROM Permit_Locations")).toInt(),
            2);
        // None of these steps raised a message.
        QVERIFY(m_prompts->messages.isEmpty());
    }

    // A null Include, as stored before the box was always written, is an inactive location: struck
    // out, switched to active by the first click, and stored as 0 when its row is saved untouched.
    void aNullIncludeIsInactive()
    {
        // The agency row is inserted under a fixed key, so the locations can point at it before
        // the form opens. open() then finds it by name and abbreviation.
        m_data->Exec(
            QStringLiteral("PERMITS"),
            QStringLiteral("INSERT INTO PERMITCONFIG (UNIQUEKEY, RPTAGENCY, RPTAGENCY_ABBREV) VALUES (?, ?, ?)"),
            {QStringLiteral("Cfg0000000000000000001"), kAgency, kAbbrev});
        // Both locations start with a NULL Include.
        for (const char* location : {"LOBBY", "DEPOT"})
            m_data->Exec(QStringLiteral("PERMITS"),
                         QStringLiteral("INSERT INTO Permit_Locations (UniqueKey, FK_Agency, Location, Include) "
                                        "VALUES (?, ?, ?, NULL)"),
                         {NewUniqueKey(), QStringLiteral("Cfg0000000000000000001"), QLatin1String(location)});
        open(QStringLiteral("CONF"));
        TCvMSQuery* locations = dtmPermits->qryLocations();
        QCOMPARE(locations->RecordCount(), 2);
        // A NULL Include is drawn struck out on both rows, like a 0.
        for (int row = 0; row < 2; ++row)
            QVERIFY(m_form->cxGridDBTableViewStylesGetContentStyle(row).value<QFont>().strikeOut());

        QVERIFY(locations->Locate(QStringLiteral("Location"), QStringLiteral("LOBBY")));
        // One switch on a NULL Include stores 1, just as it does from 0.
        child<QPushButton>("pbActiveSwitch")->click();
        QCOMPARE(storedLocation(QStringLiteral("LOBBY"), QStringLiteral("Include")), QVariant(1));
        QVERIFY(!m_form->cxGridDBTableViewStylesGetContentStyle(locations->RecNo() - 1).isValid());

        QVERIFY(locations->Locate(QStringLiteral("Location"), QStringLiteral("DEPOT")));
        TModalDriver driver;
        // A null name keeps DEPOT, and PartiallyChecked leaves the unticked box alone; saving then
        // writes 0 in place of the NULL.
        driver.Then(answerLocation(QString(), Qt::PartiallyChecked, true));
        runDriven(driver, child<QPushButton>("pbEdit"));
        QCOMPARE(storedLocation(QStringLiteral("DEPOT"), QStringLiteral("Include")), QVariant(0));
        QVERIFY(m_prompts->messages.isEmpty());
    }

    // A post refused by the dataset produces a message that names the location, and the dialog
    // stays open. Cancelling afterwards leaves no row behind, in the query or in the database.
    void aRefusedSaveNamesTheLocationAndKeepsTheDialogOpen()
    {
        open(QStringLiteral("CONF"));
        // Every post of a location throws, standing in for a save the database refuses.
        dtmPermits->qryLocations()->BeforePost = [](TCvDataSet*) { throw EDBEditError(QStringLiteral("refused")); };
        TModalDriver driver;
        driver.Then([](QWidget* dialog) {
            typeInto(dialog->findChild<QLineEdit*>(QStringLiteral("dbeLocation")), QStringLiteral("DEPOT"));
            dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
            // OK did not close the dialog because the post failed.
            QVERIFY(dialog->isVisible());
            dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        });
        runDriven(driver, child<QPushButton>("pbAdd"));
        // The handler is cleared straight after the dialog closes, so no later post in this test
        // or in teardown runs it.
        dtmPermits->qryLocations()->BeforePost = nullptr;
        // The message puts the location in brackets, then "\n\r", then the exception's text.
        QCOMPARE(m_prompts->Texts(),
                 QStringList(QStringLiteral("Unable to save collection location: [DEPOT]\n\rrefused")));
        QCOMPARE(dtmPermits->qryLocations()->State(), TDataSetState::dsBrowse);
        QVERIFY(dtmPermits->qryLocations()->IsEmpty());
        QCOMPARE(
            m_data->Scalar(QStringLiteral("PERMITS"), QStringLiteral("SELECT COUNT(*) FROM Permit_Locations")).toInt(),
            0);
    }

    // A location row held for editing by another connection cannot be edited here. Edit reports
    // the lock message and opens no dialog.
    void aLocationAnotherUserEditsCannotBeEdited()
    {
        // The location's key, shared with the other connection's query.
        const QString key = NewUniqueKey();
        m_data->Exec(
            QStringLiteral("PERMITS"),
            QStringLiteral("INSERT INTO PERMITCONFIG (UNIQUEKEY, RPTAGENCY, RPTAGENCY_ABBREV) VALUES (?, ?, ?)"),
            {QStringLiteral("Cfg0000000000000000001"), kAgency, kAbbrev});
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral(
                         "INSERT INTO Permit_Locations (UniqueKey, FK_Agency, Location, Include) VALUES (?, ?, ?, 1)"),
                     {key, QStringLiteral("Cfg0000000000000000001"), QStringLiteral("LOBBY")});
        open(QStringLiteral("CONF"));
        // TOtherWorkstation queries the same database over a connection of its own, standing in
        // for a second user.
        TOtherWorkstation other(m_data->Database(),
                                QStringLiteral("SELECT * FROM Permit_Locations WHERE UniqueKey = :Key"),
                                {{QStringLiteral("Key"), key}});
        TCvMSQuery& editor = other.Query();
        // Putting that query in edit mode takes the row lock the form then fails to get.
        editor.Edit();

        TModalDriver driver; // no dialog may open
        runDriven(driver, child<QPushButton>("pbEdit"));
        // No dialog was shown at all.
        QCOMPARE(driver.Shown(), 0);
        QCOMPARE(m_prompts->messages.size(), 1);
        // The message starts with the lock refusal; the whole text is shown if the check fails.
        QVERIFY2(m_prompts->Texts().first().startsWith(QLatin1String("The requested lock could not be granted.")),
                 qPrintable(m_prompts->Texts().first()));
        // The failed attempt leaves qryLocations in browse.
        QCOMPARE(dtmPermits->qryLocations()->State(), TDataSetState::dsBrowse);
        // The other connection drops its edit, so teardown does not meet a held lock.
        editor.Cancel();
    }
};

// PR_TEST_MAIN builds the program's main for this class. The moc include after it is needed
// because the Q_OBJECT class is declared in this .cpp file.
PR_TEST_MAIN(TestPermitConfig)
#include "tst_db_permitconfig.moc"
