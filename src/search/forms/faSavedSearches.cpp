/*
 * Keeps a sorted, in-place-editable list of the user's saved searches, filled from the
 * SavedSearches table for one program name and PerNo. Each list item carries its TCvSavedSearch
 * (state, key, summary) and its last stored name in two item data roles. Renames typed in the list
 * are checked by ItemRenamed, queued, and written later by StorePendingRenames, which finds each
 * row again by its key after a refresh. SaveSearch, DeleteSelected and renames all rebuild or
 * re-locate by key. Signal blockers and m_filling stop text set from code from being taken as a
 * rename by the user.
 */
#include "faSavedSearches.h"
#include "ui_faSavedSearches.h"

#include "CvMSAccess.h"
#include "CvPrompts.h"
#include "CvSQLDatabase.h"
#include "CvSystemInfo.h"
#include "CvUniqueID.h"
#include "dmAccess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSet>
#include <QSignalBlocker>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTimer>

namespace {
// kSearchRole holds the whole TCvSavedSearch in a QVariant, which needs the Q_DECLARE_METATYPE in
// the header. kStoredNameRole holds the name as last accepted; ItemRenamed compares new text
// against it and puts it back when a name is refused.
constexpr int kSearchRole = Qt::UserRole;
constexpr int kStoredNameRole = Qt::UserRole + 1;

// Names sort as the clerk reads them, without regard to case.
class TSavedSearchItem : public QListWidgetItem
{
public:
    using QListWidgetItem::QListWidgetItem;
    // Names that differ only in case fall back to a case-sensitive compare, so their order is
    // fixed: "abc" and "ABC" fold equal, then "ABC" comes first because 'A' (65) is below 'a'
    // (97).
    bool operator<(const QListWidgetItem& other) const override
    {
        const int folded = text().compare(other.text(), Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : text() < other.text();
    }
};

// A null item gives a default-constructed search, so callers can read its fields without a null
// check of their own.
TCvSavedSearch searchOf(const QListWidgetItem* item)
{
    return item ? item->data(kSearchRole).value<TCvSavedSearch>() : TCvSavedSearch();
}

// The summary's columns line up only in a fixed-pitch font.
QString summaryToolTip(const QString& summary)
{
    // The summary is escaped so that any < or & in it shows as text rather than markup; pre keeps
    // its spaces and line breaks.
    return QStringLiteral("<pre style=\"font-family: 'Courier New', monospace\">") + summary.toHtmlEscaped() +
           QStringLiteral("</pre>");
}
} // namespace

// Only this constructor draws a new key; rows read back from the table use the three-argument one,
// with the key stored in the row.
TCvSavedSearch::TCvSavedSearch(const QString& AStateStr, const QString& ASummary)
    : m_stateStr(AStateStr), m_summary(ASummary), m_uniqueKey(NewUniqueKey())
{
}

TfraSavedSearches::TfraSavedSearches(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfraSavedSearches>()), qrySavedSearches(std::make_unique<TCvMSQuery>())
{
    ui->setupUi(this);
    qrySavedSearches->setObjectName(QStringLiteral("qrySavedSearches"));
    // :ProgramName and :PerNo are filled in by FillList before each Open; there is no other place
    // that sets them.
    qrySavedSearches->SetSQL(
        {QStringLiteral("SELECT"), QStringLiteral("  UniqueKey,"), QStringLiteral("  ProgramName,"),
         QStringLiteral("  PerNo,"), QStringLiteral("  SearchName,"), QStringLiteral("  SearchState,"),
         QStringLiteral("  SearchSummary"), QStringLiteral("FROM"), QStringLiteral("  SavedSearches"),
         QStringLiteral("WHERE"), QStringLiteral("  ProgramName = :ProgramName AND"),
         QStringLiteral("  PerNo = :PerNo"), QStringLiteral("ORDER BY"), QStringLiteral("  SearchName")});

    // Bold marks Open as the action that a double-click and Enter also run.
    QFont openFont = ui->miOpen->font();
    openFont.setBold(true); // the default item
    ui->miOpen->setFont(openFont);
    ui->lvSavedSearches->addActions({ui->miOpen, ui->miDelete, ui->miRename, ui->miRefresh});
    connect(ui->miOpen, &QAction::triggered, this, &TfraSavedSearches::OpenSelected);
    connect(ui->miDelete, &QAction::triggered, this, &TfraSavedSearches::DeleteSelected);
    connect(ui->miRename, &QAction::triggered, this, &TfraSavedSearches::RenameSelected);
    connect(ui->miRefresh, &QAction::triggered, this, &TfraSavedSearches::RefreshSavedList);
    connect(ui->lvSavedSearches, &QListWidget::itemDoubleClicked, this, &TfraSavedSearches::OpenSelected);
    // itemChanged fires for every text or data change, including those made by code, which is why
    // those changes are made with the list's signals blocked.
    connect(ui->lvSavedSearches, &QListWidget::itemChanged, this, &TfraSavedSearches::ItemRenamed);
    ui->lvSavedSearches->installEventFilter(this);

    // The timer is single-shot, and start() restarts a running timer, so several renames stored in
    // one pass give one scroll to the current item, 100 ms after the last.
    FMakeVisibleTimer = new QTimer(this);
    FMakeVisibleTimer->setSingleShot(true);
    FMakeVisibleTimer->setInterval(100);
    connect(FMakeVisibleTimer, &QTimer::timeout, this, [this] {
        if (QListWidgetItem* item = ui->lvSavedSearches->currentItem())
            ui->lvSavedSearches->scrollToItem(item);
    });
    SetUseWindowsFontsAndColors(false);
    // The program name is the executable's base name in upper case: "/apps/payroll.exe" gives
    // "PAYROLL".
    m_programName = QFileInfo(TCvSystemInfo::ProgramFileName()).completeBaseName().toUpper();

    // On a mobile setup the frame takes no connection and does not listen for logins.
    const bool mobile = dtmAccess && dtmAccess->CvConfigInfo() && dtmAccess->CvConfigInfo()->IsMobile();
    if (dtmAccess && !mobile) {
        SetConnection(dtmAccess->dbEmpMast());
        dtmAccess->AddAfterLoginEvent(this, &TfraSavedSearches::AfterLogin);
        // A user logged in before the frame was made gets no later after-login event for that
        // login, so the list is loaded now.
        if (!dtmAccess->UserName().isEmpty())
            AfterLogin(dtmAccess);
    }
}

TfraSavedSearches::~TfraSavedSearches() = default;

void TfraSavedSearches::AfterLogin(QObject*)
{
    // SetPerNo reloads the list for the logged-in user's PerNo; the sender is not used.
    if (dtmAccess)
        SetPerNo(dtmAccess->GetLoginPERNO(dtmAccess->UserName()));
}

QListWidget* TfraSavedSearches::List() const
{
    return ui->lvSavedSearches;
}

TCvSQLDatabase* TfraSavedSearches::Connection() const
{
    return qrySavedSearches->Connection();
}

void TfraSavedSearches::SetConnection(TCvSQLDatabase* Value)
{
    // The query is closed before its connection is switched, so no result from the old database
    // stays open. All four list actions are enabled only while there is a connection.
    qrySavedSearches->Close();
    qrySavedSearches->SetConnection(Value);
    for (QAction* action : {ui->miOpen, ui->miDelete, ui->miRename, ui->miRefresh})
        action->setEnabled(Value != nullptr);
}

void TfraSavedSearches::SetProgramName(const QString& Value)
{
    m_programName = Value;
    LoadSearchList();
}

void TfraSavedSearches::SetPerNo(const QString& Value)
{
    m_perNo = Value;
    LoadSearchList();
}

void TfraSavedSearches::SetUseWindowsFontsAndColors(bool Value)
{
    m_useWindowsFontsAndColors = Value;
    // Both fonts go back to the default QFont. With Value set, the list takes the frame's palette;
    // otherwise it is white text on black.
    setFont(QFont());
    ui->lvSavedSearches->setFont(QFont());
    QPalette colours = ui->lvSavedSearches->palette();
    if (Value) {
        colours = palette();
    } else {
        colours.setColor(QPalette::Base, Qt::black);
        colours.setColor(QPalette::Text, Qt::white);
    }
    ui->lvSavedSearches->setPalette(colours);
}

void TfraSavedSearches::SetShowHideSavedSearchesMenuItem(QAction* Value)
{
    // The old item's connections to this frame are dropped so it no longer toggles it. The closing
    // SetFrameVisible call brings the new item's caption in line with the current state.
    if (m_menuItem)
        disconnect(m_menuItem, nullptr, this, nullptr);
    m_menuItem = Value;
    if (m_menuItem)
        connect(m_menuItem, &QAction::triggered, this, [this] { SetFrameVisible(!m_visible); });
    SetFrameVisible(m_visible);
}

void TfraSavedSearches::SetFrameVisible(bool Value)
{
    m_visible = Value;
    setVisible(Value);
    ui->gbSavedSearches->setVisible(Value);
    // In a QSplitter, handle(i) sits before widget i, and handle 0 is never shown. indexOf gives
    // -1 when the frame is not in the splitter, so only index > 0 has a handle to hide.
    if (m_splitter) {
        const int index = m_splitter->indexOf(this);
        if (index > 0)
            m_splitter->handle(index)->setVisible(Value);
    }
    if (m_menuItem)
        m_menuItem->setText(Value ? QStringLiteral("Hide Saved Sea&rches") : QStringLiteral("Show Saved Sea&rches"));
}

QListWidgetItem* TfraSavedSearches::AddItem(const QString& caption, const TCvSavedSearch& search)
{
    auto* item = new TSavedSearchItem(caption);
    // Every item is editable so it can be renamed in place; its stored name starts equal to its
    // caption.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setData(kSearchRole, QVariant::fromValue(search));
    item->setData(kStoredNameRole, caption);
    item->setToolTip(summaryToolTip(search.Summary()));
    ui->lvSavedSearches->addItem(item);
    return item;
}

void TfraSavedSearches::FillList()
{
    // Signals are blocked while items are cleared and added, so none of this reaches ItemRenamed.
    // Sorting is off during the inserts and done once at the end with TSavedSearchItem's order.
    const QSignalBlocker blocker(ui->lvSavedSearches);
    m_filling = true;
    ui->lvSavedSearches->clear();
    ui->lvSavedSearches->setSortingEnabled(false);
    qrySavedSearches->Close();
    // With no connection or no PerNo (nobody logged in), the list is simply left empty.
    if (qrySavedSearches->Connection() && !m_perNo.isEmpty()) {
        qrySavedSearches->ParamByName(QStringLiteral("ProgramName")).Value = m_programName;
        qrySavedSearches->ParamByName(QStringLiteral("PerNo")).Value = m_perNo;
        qrySavedSearches->Open();
        // Column positions are looked up once by name; each row is then read by position. The
        // arguments follow the three-argument constructor: state, key, summary.
        const int name = qrySavedSearches->FieldByName(QStringLiteral("SearchName")).Index();
        const int state = qrySavedSearches->FieldByName(QStringLiteral("SearchState")).Index();
        const int key = qrySavedSearches->FieldByName(QStringLiteral("UniqueKey")).Index();
        const int summary = qrySavedSearches->FieldByName(QStringLiteral("SearchSummary")).Index();
        for (int row = 0; row < qrySavedSearches->RecordCount(); ++row)
            AddItem(qrySavedSearches->CellValue(row, name).toString(),
                    TCvSavedSearch(qrySavedSearches->CellValue(row, state).toString(),
                                   qrySavedSearches->CellValue(row, key).toString(),
                                   qrySavedSearches->CellValue(row, summary).toString()));
    }
    ui->lvSavedSearches->setSortingEnabled(true);
    ui->lvSavedSearches->sortItems();
    m_filling = false;
}

void TfraSavedSearches::LoadSearchList()
{
    FillList();
}

void TfraSavedSearches::RefreshSavedList()
{
    // The row position is kept, not the item. If row 4 was current and only 3 rows come back, row
    // 2 (the last) becomes current. If no row was current (-1), setCurrentRow(-1) leaves none.
    const int index = ui->lvSavedSearches->currentRow();
    FillList();
    const int count = ui->lvSavedSearches->count();
    if (index < count)
        ui->lvSavedSearches->setCurrentRow(index);
    else if (count > 0)
        ui->lvSavedSearches->setCurrentRow(count - 1);
    if (QListWidgetItem* item = ui->lvSavedSearches->currentItem())
        ui->lvSavedSearches->scrollToItem(item);
}

QListWidgetItem* TfraSavedSearches::FindCaption(const QString& caption, const QListWidgetItem* except) const
{
    for (int row = 0; row < ui->lvSavedSearches->count(); ++row) {
        QListWidgetItem* item = ui->lvSavedSearches->item(row);
        // The item being renamed is skipped so it cannot clash with itself. " search 1" matches
        // "Search 1", because both sides are trimmed and compared without case.
        if (item != except && item->text().trimmed().compare(caption.trimmed(), Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

void TfraSavedSearches::SaveSearch(const QString& ASearchState, const QString& ASearchSummary)
{
    // Without a connection or a logged-in user, nothing is saved.
    if (!qrySavedSearches->Connection() || m_perNo.isEmpty())
        return;
    // A name still being typed is settled before the list is read again.
    FinishNameEditing();
    // After the reload, every name in the list is lowered into a set, and the lowest free number
    // wins. With "Search 1" and "search 2 " listed, n becomes 3 and the name is "Search 3". With
    // only "Search 2" listed, the name is "Search 1".
    RefreshSavedList();
    QSet<QString> taken;
    for (int row = 0; row < ui->lvSavedSearches->count(); ++row)
        taken.insert(ui->lvSavedSearches->item(row)->text().trimmed().toLower());
    int n = 1;
    while (taken.contains(QStringLiteral("search %1").arg(n)))
        ++n;
    const QString name = QStringLiteral("Search %1").arg(n);
    const TCvSavedSearch search(ASearchState, ASearchSummary);

    qrySavedSearches->Append();
    qrySavedSearches->FieldByName(QStringLiteral("UniqueKey")).SetAsString(search.UniqueKey());
    qrySavedSearches->FieldByName(QStringLiteral("ProgramName")).SetAsString(m_programName);
    qrySavedSearches->FieldByName(QStringLiteral("PerNo")).SetAsString(m_perNo);
    qrySavedSearches->FieldByName(QStringLiteral("SearchName")).SetAsString(name);
    qrySavedSearches->FieldByName(QStringLiteral("SearchState")).SetAsString(ASearchState);
    qrySavedSearches->FieldByName(QStringLiteral("SearchSummary")).SetAsString(ASearchSummary);
    qrySavedSearches->Post();

    QListWidgetItem* item;
    {
        const QSignalBlocker blocker(ui->lvSavedSearches);
        // The new item is added with signals blocked so adding it is not taken as a rename.
        item = AddItem(name, search);
    }
    SetFrameVisible(true);
    // Lets the events from showing the frame run before the item is scrolled to and its editor
    // opened.
    QCoreApplication::processEvents();
    ui->lvSavedSearches->setCurrentItem(item);
    ui->lvSavedSearches->scrollToItem(item);
    ui->lvSavedSearches->editItem(item);
}

bool TfraSavedSearches::LocateSearch(const QString& uniqueKey, const QString& name)
{
    // Locate is tried only on an open query. A false result always comes with the information box,
    // so callers need not report it again.
    if (qrySavedSearches->Active() && qrySavedSearches->Locate(QStringLiteral("UniqueKey"), uniqueKey))
        return true;
    TCvPrompts::Instance().MessageDlg(
        QStringLiteral("The saved search \"") + name +
            QStringLiteral("\" is no longer there: it was deleted on another workstation."),
        TMsgDlgType::mtInformation, mbOK);
    return false;
}

void TfraSavedSearches::SetCaptionSilently(QListWidgetItem* item, const QString& caption)
{
    const QSignalBlocker blocker(ui->lvSavedSearches);
    item->setText(caption);
}

void TfraSavedSearches::ItemRenamed(QListWidgetItem* item)
{
    // Changes made while the list is being filled are ignored.
    if (m_filling || !item)
        return;
    const QString oldName = item->data(kStoredNameRole).toString();
    // Blanks around a name are no part of it: "Anderson " is the name "Anderson".
    const QString newName = item->text().trimmed();
    // A name that is unchanged once trimmed is not stored. The caption is still reset to the exact
    // stored text, so "Anderson " goes back to "Anderson".
    if (newName == oldName) {
        if (item->text() != oldName)
            SetCaptionSilently(item, oldName);
        return;
    }
    // This runs inside the view's commit of its editor: a box shown here would run the event loop
    // while the view still uses that editor, so boxes and writes wait until the commit is over.
    QString refusal;
    // An empty name, or one equal to another item's name once trimmed and compared without case,
    // is refused. The old caption is put back now, and the box shows once the commit is over.
    if (newName.isEmpty())
        refusal = QStringLiteral("A saved search needs a name.\r\nSpecify a search name.");
    else if (FindCaption(newName, item))
        refusal =
            QStringLiteral("A search with the name you specified already exists.\r\nSpecify a different search name.");
    if (!refusal.isEmpty()) {
        SetCaptionSilently(item, oldName);
        QMetaObject::invokeMethod(
            this, [refusal] { TCvPrompts::Instance().MessageDlg(refusal, TMsgDlgType::mtError, mbOK); },
            Qt::QueuedConnection);
        return;
    }
    {
        // The caption becomes the trimmed name, and the stored-name role moves with it, so a later
        // edit compares against this name.
        const QSignalBlocker blocker(ui->lvSavedSearches);
        item->setText(newName);
        item->setData(kStoredNameRole, newName);
    }
    m_pendingRenames.append({searchOf(item).UniqueKey(), oldName, newName});
    // Each rename queues a call, but the first call empties the whole queue, so the later calls
    // find nothing to do.
    QMetaObject::invokeMethod(this, &TfraSavedSearches::StorePendingRenames, Qt::QueuedConnection);
}

void TfraSavedSearches::StorePendingRenames()
{
    // Renames are keyed, not tied to items, so the RefreshSavedList inside the loop, which
    // rebuilds all items, does not spoil the renames still queued.
    while (!m_pendingRenames.isEmpty()) {
        const TPendingRename rename = m_pendingRenames.takeFirst();
        // The list may be older than the table: the row is found again by its key.
        qrySavedSearches->Refresh();
        // A search deleted elsewhere has its rename dropped: LocateSearch has already told the
        // user, and the list is reloaded to match the table.
        if (!LocateSearch(rename.uniqueKey, rename.oldName)) {
            RefreshSavedList();
            continue;
        }
        qrySavedSearches->Edit();
        qrySavedSearches->FieldByName(QStringLiteral("SearchName")).SetAsString(rename.newName);
        qrySavedSearches->Post();
        // After the write, the renamed item is found again by key and made current; the timer then
        // scrolls it into view.
        for (int row = 0; row < ui->lvSavedSearches->count(); ++row) {
            QListWidgetItem* item = ui->lvSavedSearches->item(row);
            if (searchOf(item).UniqueKey() == rename.uniqueKey)
                ui->lvSavedSearches->setCurrentItem(item);
        }
        FMakeVisibleTimer->start();
    }
}

QWidget* TfraSavedSearches::NameEditor() const
{
    QListWidget* list = ui->lvSavedSearches;
    // The view keeps an open editor as the index widget of its row. The current row is tried
    // first, and then every row.
    if (QWidget* editor = list->indexWidget(list->currentIndex()))
        return editor;
    for (int row = 0; row < list->count(); ++row) {
        if (QWidget* editor = list->indexWidget(list->model()->index(row, 0)))
            return editor;
    }
    return nullptr;
}

void TfraSavedSearches::FinishNameEditing()
{
    if (QWidget* editor = NameEditor()) {
        QAbstractItemDelegate* delegate = ui->lvSavedSearches->itemDelegate();
        // Emits what the delegate emits when focus leaves the editor. commitData sets the item
        // text, which runs ItemRenamed and queues the rename. StorePendingRenames then writes it
        // now, rather than when the queued call runs.
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    StorePendingRenames();
}

void TfraSavedSearches::OpenSelected()
{
    QListWidgetItem* item = ui->lvSavedSearches->currentItem();
    // The current item may be unselected; only a selected item that holds a search is opened, and
    // only when an OnOpenSearch handler is set.
    if (!item || !item->isSelected() || !item->data(kSearchRole).isValid() || !OnOpenSearch)
        return;
    OnOpenSearch(searchOf(item).StateStr());
}

void TfraSavedSearches::RenameSelected()
{
    if (QListWidgetItem* item = ui->lvSavedSearches->currentItem())
        ui->lvSavedSearches->editItem(item);
}

void TfraSavedSearches::DeleteSelected()
{
    QListWidgetItem* item = ui->lvSavedSearches->currentItem();
    if (!item || !qrySavedSearches->Connection())
        return;
    const TCvSavedSearch search = searchOf(item);
    const QString name = item->text();
    // The row is found again by key after a refresh, so a list older than the table never deletes
    // another search. Whether or not it was found, the list is reloaded.
    qrySavedSearches->Refresh();
    if (LocateSearch(search.UniqueKey(), name))
        qrySavedSearches->Delete();
    RefreshSavedList();
}

bool TfraSavedSearches::eventFilter(QObject* watched, QEvent* event)
{
    // Return and Enter on the list are always consumed, whether or not a search opens; every other
    // key and event passes on.
    if (watched == ui->lvSavedSearches && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter that finishes a name belongs to its editor, which commits it.
            if (!NameEditor())
                OpenSelected();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
