/*
 * Runs the attachments frame: a grid over the store's attachment list, toolbar buttons, a grid
 * context menu and an add menu with file, scanner, clipboard, URL, recorder and camera sources.
 * Most commands go through RunCommand, which skips a command while the parent widget is hidden,
 * runs it through RunHandler and then recomputes the enabled states. Long store work goes through
 * WithProgress, which shows a centred progress panel and keeps painting between chunks. Local
 * files dropped on the grid's viewport are added the same way as files picked in the open dialog.
 */
#include "faAttachments.h"

#include "_stdlib.h"
#include "CvAttachmentListModel.h"
#include "CvAttachmentListQuery.h"
#include "CvBusyCursor.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvFileTypeIconList.h"
#include "CvGridSortLib.h"
#include "CvPrompts.h"
#include "CvRunHandler.h"
#include "CvSQLDatabase.h"
#include "CvVideoSettingsSharedIni.h"
#include "fmAttachmentComments.h"
#include "fmScanImage.h"
#include "fmSoundRcr.h"
#include "fmVideoFrameCapture.h"
#include "ui_faAttachments.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QImageWriter>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QStyle>

namespace {
// Refuses every window's close while it lives.
class TCloseBlocker : public QObject
{
public:
    // An application-wide filter sees the events of every object, so a close sent to any window,
    // not only this frame's, is caught while the blocker lives.
    TCloseBlocker() { qApp->installEventFilter(this); }
    ~TCloseBlocker() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event is both marked ignored and swallowed, so the window neither receives it nor
        // treats it as accepted.
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};
const QString kFileFilter = QStringLiteral("All files (*)");

QIcon ActionIcon(const char* themeName, QStyle::StandardPixmap fallback, const QWidget* widget)
{
    // The desktop theme's icon of that name is used when there is one; otherwise the style's
    // standard pixmap is used, so each action still has an icon.
    return QIcon::fromTheme(QLatin1String(themeName), widget->style()->standardIcon(fallback));
}

// Only URLs naming local files are kept; a drag of web links or plain text gives an empty list,
// which the drag and drop code treats as nothing to add.
QStringList LocalFiles(const QMimeData* mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    return files;
}

QString ReplaceExtension(const QString& name, const QString& extension)
{
    // Example: 'report.txt' with '.jpg' has suffix 'txt', keeps 10 - 3 - 1 = 6 characters and
    // gives 'report.jpg'; 'scan' gives 'scan.jpg'; 'a.tar.gz' loses only 'gz' and gives
    // 'a.tar.jpg'.
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    return (suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1)) + extension;
}
} // namespace

TfraAttachments::TfraAttachments(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfraAttachments>()), m_store(std::make_unique<TdtmAttachments>()),
      m_icons(std::make_unique<TCvFileTypeIconList>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("fraAttachments"));
    m_store->SetFileTypeImages(m_icons.get());
    CreateActions();
    SetupGrid();
    UpdateCommandStates();
}

TfraAttachments::~TfraAttachments()
{
    // The grid's model reads the store's list while the widgets go.
    ui->wdgrAttachments->setModel(nullptr);
}

void TfraAttachments::CreateActions()
{
    // Each action is added to the frame itself, so with WidgetWithChildrenShortcut its key works
    // whenever the focus is inside the frame, even with no menu open.
    const auto makeAction = [this](const QString& name, const QString& text, const QString& hint, const QIcon& icon,
                                   void (TfraAttachments::*command)()) {
        auto* action = new QAction(icon, text, this);
        action->setObjectName(name);
        action->setToolTip(hint);
        action->setStatusTip(hint);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, command);
        addAction(action);
        return action;
    };
    const QIcon addIcon = ActionIcon("list-add", QStyle::SP_FileIcon, this);
    const QIcon openIcon = ActionIcon("document-open", QStyle::SP_DialogOpenButton, this);
    const QIcon saveIcon = ActionIcon("document-save-as", QStyle::SP_DialogSaveButton, this);
    const QIcon deleteIcon = ActionIcon("edit-delete", QStyle::SP_TrashIcon, this);
    const QIcon editIcon = ActionIcon("accessories-text-editor", QStyle::SP_FileDialogDetailedView, this);
    const QIcon refreshIcon = ActionIcon("view-refresh", QStyle::SP_BrowserReload, this);

    m_addMenu = new QMenu(this);
    m_addMenu->setObjectName(QStringLiteral("pmAddSourceMenu"));
    m_actAddFromFile = makeAction(QStringLiteral("miAddFromFile"), QStringLiteral("&Add From &File..."),
                                  QStringLiteral("Add attachment"), addIcon, &TfraAttachments::AddFromFileClick);
    m_actAddFromFile->setShortcut(QKeySequence(Qt::Key_Insert));
    m_actAddFromClipboard =
        makeAction(QStringLiteral("miAddFromClipboard"), QStringLiteral("Add Image From &Clipboard..."),
                   QStringLiteral("Add image attachment from clipboard"),
                   ActionIcon("edit-paste", QStyle::SP_FileIcon, this), &TfraAttachments::AddFromClipboardClick);
    // Because of the shortcut context, Ctrl+V adds the clipboard image only when the focus is in
    // this frame.
    m_actAddFromClipboard->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    m_actAddURL =
        makeAction(QStringLiteral("miAddURL"), QStringLiteral("Add &URL..."), QStringLiteral("Add URL as attachment"),
                   ActionIcon("insert-link", QStyle::SP_DriveNetIcon, this), &TfraAttachments::AddURLClick);
    QAction* actAddFromScanner =
        makeAction(QStringLiteral("miAddFromScanner"), QStringLiteral("Add Image From &Scanner..."),
                   QStringLiteral("Add image attachment from scanner"),
                   ActionIcon("scanner", QStyle::SP_FileIcon, this), &TfraAttachments::AddFromScannerClick);
    QAction* actAddFromRecorder = makeAction(
        QStringLiteral("miAddFromRecorder"), QStringLiteral("Add Audio File From Recorder..."), QString(),
        ActionIcon("audio-input-microphone", QStyle::SP_MediaVolume, this), &TfraAttachments::AddFromRecorderClick);
    QAction* actAddFromCamera =
        makeAction(QStringLiteral("miAddFromCamera"), QStringLiteral("Add Image From Camera..."), QString(),
                   ActionIcon("camera-photo", QStyle::SP_DesktopIcon, this), &TfraAttachments::AddFromCameraClick);
    m_addMenu->addActions({m_actAddFromFile, actAddFromScanner, m_actAddFromClipboard, m_actAddURL, actAddFromRecorder,
                           actAddFromCamera});
    // Each time the menu is about to open, the host may change it through OnBeforeAddPopup; with
    // no callback set, the menu shows as built.
    connect(m_addMenu, &QMenu::aboutToShow, this, [this] {
        if (OnBeforeAddPopup)
            OnBeforeAddPopup(m_addMenu);
    });
    // When the menu closes, whether or not an item was chosen, the focus goes back to the grid, or
    // to the frame if the grid can't take it.
    connect(m_addMenu, &QMenu::aboutToHide, this, &TfraAttachments::SetFocus);

    m_gridMenu = new QMenu(this);
    m_gridMenu->setObjectName(QStringLiteral("pmGridMenu"));
    m_actOpen = makeAction(QStringLiteral("miOpen"), QStringLiteral("Open"), QStringLiteral("Open attachment"),
                           openIcon, &TfraAttachments::OpenClick);
    m_actOpen->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    m_actSaveAs = makeAction(QStringLiteral("miSaveAs"), QStringLiteral("Save As..."),
                             QStringLiteral("Save attachment"), saveIcon, &TfraAttachments::SaveAsClick);
    m_actDelete = makeAction(QStringLiteral("miDelete"), QStringLiteral("Delete"), QStringLiteral("Delete attachment"),
                             deleteIcon, &TfraAttachments::DeleteClick);
    m_actDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    m_actEditComments =
        makeAction(QStringLiteral("miEditComments"), QStringLiteral("&Edit Comments..."),
                   QStringLiteral("Edit attachment comments"), editIcon, &TfraAttachments::EditCommentsClick);
    m_gridMenu->addActions({m_actOpen, m_actSaveAs, m_actDelete, m_actEditComments});
    m_gridMenu->setDefaultAction(m_actOpen);

    const std::pair<QToolButton*, QIcon> buttons[] = {{ui->tbAdd, addIcon},           {ui->tbOpen, openIcon},
                                                      {ui->tbSaveAs, saveIcon},       {ui->tbDelete, deleteIcon},
                                                      {ui->tbEditComments, editIcon}, {ui->tbRefresh, refreshIcon}};
    for (const auto& [button, icon] : buttons)
        button->setIcon(icon);
    connect(ui->tbAdd, &QToolButton::clicked, this, &TfraAttachments::tbAddClick);
    connect(ui->tbOpen, &QToolButton::clicked, this, &TfraAttachments::OpenClick);
    connect(ui->tbSaveAs, &QToolButton::clicked, this, &TfraAttachments::SaveAsClick);
    connect(ui->tbDelete, &QToolButton::clicked, this, &TfraAttachments::DeleteClick);
    connect(ui->tbEditComments, &QToolButton::clicked, this, &TfraAttachments::EditCommentsClick);
    connect(ui->tbRefresh, &QToolButton::clicked, this, &TfraAttachments::RefreshClick);
}

void TfraAttachments::SetupGrid()
{
    TCvDBGrid* grid = ui->wdgrAttachments;
    TCvAttachmentListQuery* list = m_store->qryAttachmentList();
    // The model is parented to the frame and reads rows straight from the store's list query, with
    // the icon list for the IconIndex column.
    m_model = new TCvAttachmentListModel(list, m_icons.get(), this);
    // The third number of each column is its width in characters of the digit '0'; the widths are
    // converted to pixels below.
    m_model->SetColumns({{QStringLiteral("IconIndex"), QString(), 4},
                         {QStringLiteral("FileName"), QStringLiteral("File Name"), 43},
                         {QStringLiteral("SizeDisplay"), QStringLiteral("Size"), 15},
                         {QStringLiteral("DateAdded"), QStringLiteral("Date Added"), 20},
                         {QStringLiteral("Comments"), QStringLiteral("Comments"), 37}});
    grid->SetDataSetModel(m_model);
    const int charWidth = grid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int column = 0; column < m_model->Columns().size(); ++column)
        grid->setColumnWidth(column, m_model->Columns()[column].WidthChars * charWidth + 8);
    grid->horizontalHeader()->setStretchLastSection(true);
    // This uses integer arithmetic: a font 15 pixels high gives 15 * 6 / 5 + 4 = 22 pixels per
    // row.
    grid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() * 6 / 5 + 4);
    // An item view receives drag and drop events on its viewport, so the filter watches the
    // viewport; eventFilter below handles them.
    grid->viewport()->installEventFilter(this);
    connect(grid, &QAbstractItemView::doubleClicked, this, &TfraAttachments::OpenClick);
    // The position arrives in viewport coordinates, so it is mapped from the viewport to place the
    // menu under the pointer.
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& position) { m_gridMenu->popup(grid->viewport()->mapToGlobal(position)); });
    // The button states follow the current row, because limited delete depends on who added that
    // row. They also follow each reload, because the row count may change.
    connect(list, &TCvDataSet::CurrentChanged, this, &TfraAttachments::UpdateCommandStates);
    connect(list, &TCvDataSet::RowsReset, this, &TfraAttachments::UpdateCommandStates);

    m_gridSorter = new TCvGridSorter(this, grid);
    m_gridSorter->SetSecondarySortFields(QStringLiteral("FileName, DateAdded, UniqueKey"));
    // Each entry maps a grid column to what the sorter orders by instead: the icon column by file
    // name, the size text by Size, and the comments by their first 50 characters.
    m_gridSorter->AltSortDefs() << QStringLiteral("IconIndex=FileName") << QStringLiteral("SizeDisplay=Size")
                                << QStringLiteral("Comments=CAST(COMMENTS AS varchar(50))");
    // The list opens in the sorter's first order; the sorter takes it over at that opening.
    SetDataSetOrderBy(list, MergeOrderBy(QStringLiteral("FileName"), m_gridSorter->SecondarySortFields()));
}

void TfraAttachments::SetAttachedToFKey(const QString& keyValues)
{
    m_store->SetAttachedToFKey(keyValues);
    // Only when no sort column has been chosen and the list is open is the sorter set to FileName,
    // the order the list was opened in.
    if (m_gridSorter->SortFieldName().isEmpty() && m_store->DataSetActive())
        m_gridSorter->SetSortOrder(QStringLiteral("FileName"), false);
    UpdateCommandStates();
}

void TfraAttachments::SetAccessDelete(TCvAccessLevel access)
{
    m_accessDelete = access;
    UpdateCommandStates();
}

bool TfraAttachments::EditingEnabled() const
{
    // Editing needs an open list as well as the flag, so nothing can be added or changed before
    // the list is open.
    return m_editingEnabled && m_store->DataSetActive();
}

void TfraAttachments::SetEditingEnabled(bool enabled)
{
    m_editingEnabled = enabled;
    UpdateCommandStates();
}

void TfraAttachments::AddSourceAction(QAction* action)
{
    // An action without a parent becomes the frame's and is deleted with it. UpdateCommandStates
    // enables and disables it together with the built-in sources.
    if (!action->parent())
        action->setParent(this);
    m_addMenu->addAction(action);
}

bool TfraAttachments::HasRows() const
{
    return m_store->RecordCount() > 0;
}

QString TfraAttachments::CurrentKey() const
{
    return m_store->qryAttachmentList()->FieldByName(QStringLiteral("UniqueKey")).AsString();
}

bool TfraAttachments::CanDeleteCurrent() const
{
    // Full access deletes any row, limited access only rows whose AddedByFKey matches the current
    // user's key, and no access deletes none; any other value falls through to false.
    switch (m_accessDelete) {
    case salFull:
        return true;
    case salLimited:
        return m_store->qryAttachmentList()->FieldByName(QStringLiteral("AddedByFKey")).AsString() == UserFKey();
    case salNone:
        break;
    }
    return false;
}

void TfraAttachments::UpdateCommandStates()
{
    const bool editing = EditingEnabled();
    const bool rows = HasRows();
    const bool canDelete = editing && rows && CanDeleteCurrent();
    ui->tbAdd->setEnabled(editing);
    for (QAction* action : m_addMenu->actions())
        action->setEnabled(editing);
    // Open and Save As only need rows, so attachments can still be read while editing is off.
    for (QWidget* control : std::initializer_list<QWidget*>{ui->tbOpen, ui->tbSaveAs})
        control->setEnabled(rows);
    m_actOpen->setEnabled(rows);
    m_actSaveAs->setEnabled(rows);
    ui->tbDelete->setEnabled(canDelete);
    m_actDelete->setEnabled(canDelete);
    ui->tbEditComments->setEnabled(editing && rows);
    m_actEditComments->setEnabled(editing && rows);
    ui->tbRefresh->setEnabled(m_store->DataSetActive());
}

void TfraAttachments::SetFocus()
{
    // A hidden or disabled grid can't take the focus, so the frame takes it instead.
    if (ui->wdgrAttachments->isEnabled() && ui->wdgrAttachments->isVisible())
        ui->wdgrAttachments->setFocus();
    else
        setFocus();
}

void TfraAttachments::RunCommand(const std::function<void()>& command, bool refocus)
{
    // A command reached while the frame's page or window is hidden does nothing.
    if (parentWidget() && !parentWidget()->isVisible())
        return;
    // The states are recomputed whatever RunHandler returns, so the buttons match the list after
    // each command, including one that ends early.
    RunHandler(command);
    UpdateCommandStates();
    // tbAddClick passes false because the add menu returns the focus itself when it hides.
    if (refocus)
        SetFocus();
}

void TfraAttachments::CentreProgressPanel()
{
    QWidget* panel = ui->pnlProgress;
    // Example: in a 600 by 400 frame, a 300 by 60 panel is moved to (150, 170).
    panel->move((width() - panel->width()) / 2, (height() - panel->height()) / 2);
}

void TfraAttachments::WithProgress(const std::function<void(const TCvProgressEvent&)>& work)
{
    const TCvBusyCursor busy;
    CentreProgressPanel();
    ui->ProgressBar->setValue(0);
    ui->pnlProgress->show();
    ui->pnlProgress->raise();
    // repaint paints right away, so the panel shows before the work starts; the event loop runs
    // again only at the first progress report.
    repaint();
    // The guard hides the panel when WithProgress ends, even if the work throws.
    const auto hidePanel = qScopeGuard([this] { ui->pnlProgress->hide(); });
    // The windows keep painting between chunks; the clerk's keys and clicks, and a close of a
    // window, wait until the work is done.
    TCloseBlocker blockCloses;
    work([this](QObject*, int percent, const QString& message) {
        ui->ProgressBar->setValue(percent);
        ui->lblProgress->setText(message);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    });
}

void TfraAttachments::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (ui->pnlProgress->isVisible())
        CentreProgressPanel();
}

void TfraAttachments::AddFiles(const QStringList& fileNames)
{
    WithProgress([&](const TCvProgressEvent& progress) {
        // The store is handed CheckFileSize to test file sizes against its maximum; the check
        // shows the warning itself.
        m_store->AddFileAttachments(
            fileNames, [this](const QString& fileName, qint64 size) { return CheckFileSize(fileName, size); },
            progress);
    });
}

bool TfraAttachments::AddFileAttachment(const QString& fileName, const QString& comments)
{
    // The result is whatever RunHandler returns for the store call. This path skips RunCommand, so
    // it runs even while the parent is hidden.
    const bool stored = RunHandler([&] {
        WithProgress(
            [&](const TCvProgressEvent& progress) { m_store->AddFileAttachment(fileName, comments, progress); });
    });
    UpdateCommandStates();
    return stored;
}

bool TfraAttachments::PromptForFileName(const QString& prompt, const QString& proposedName, const QString& extension,
                                        QString& fileName)
{
    QString name = proposedName;
    // The prompt repeats, showing the last name typed, until the name has no invalid characters.
    // Cancelling at any point returns false and leaves fileName unchanged.
    for (;;) {
        if (!InputFileName(QStringLiteral("Filename"), prompt, name))
            return false;
        if (!HasInvalidFileNameChars(name))
            break;
    }
    // Whatever extension was typed is replaced, so the stored name always ends in the given
    // extension.
    fileName = ReplaceExtension(name, extension);
    return true;
}

bool TfraAttachments::AddImageAttachment(const QByteArray& jpegData, const QString& proposedName, const QString& prompt)
{
    QString fileName;
    // Cancelling the name prompt discards the image and returns false.
    if (!PromptForFileName(prompt, proposedName, QStringLiteral(".jpg"), fileName))
        return false;
    const bool stored = RunHandler([&] { m_store->AddImageAttachment(jpegData, fileName); });
    UpdateCommandStates();
    return stored;
}

void TfraAttachments::tbAddClick()
{
    // The menu opens under the button's left edge.
    RunCommand([this] { m_addMenu->popup(ui->tbAdd->mapToGlobal(QPoint(0, ui->tbAdd->height()))); }, false);
}

void TfraAttachments::AddFromFileClick()
{
    RunCommand([this] {
        const QStringList files =
            TCvPrompts::Instance().OpenFileNames(QStringLiteral("File to attach"), QString(), kFileFilter);
        if (!files.isEmpty())
            AddFiles(files);
    });
}

void TfraAttachments::AddFromClipboardClick()
{
    RunCommand([this] {
        const QImage image = QGuiApplication::clipboard()->image();
        // A clipboard without image data gives a null image; the clerk is told, and nothing is
        // added.
        if (image.isNull()) {
            ShowInformation(QStringLiteral("No bitmap images are in the clipboard."));
            return;
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        // The image is converted to 32-bit RGB before writing at quality 60, because JPEG keeps no
        // alpha channel.
        writer.setQuality(60);
        // Throwing stops the command before the name prompt, and RunCommand still recomputes the
        // states afterwards.
        if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
            throw Exception(QStringLiteral("The clipboard image cannot be turned into a JPEG image: ") +
                            writer.errorString());
        QString fileName;
        // Cancelling this prompt drops the encoded image without storing it.
        if (PromptForFileName(QStringLiteral("Enter a filename for the clipboard image attachment."),
                              QStringLiteral("ClipboardImage.jpg"), QStringLiteral(".jpg"), fileName))
            m_store->AddImageAttachment(jpeg, fileName);
    });
}

// The scanner and the recorder leave the focus where it is.
void TfraAttachments::AddFromScannerClick()
{
    TfrmScanImage dialog(window());
    if (dialog.exec() == QDialog::Accepted)
        AddImageAttachment(dialog.JPEGImage(), QStringLiteral("ScannedImage.jpg"),
                           QStringLiteral("Enter a filename for the scanned image attachment."));
}

void TfraAttachments::AddFromRecorderClick()
{
    // The recording is removed with the dialog, so it is stored first.
    TfrmSoundRcr recorder(window());
    if (recorder.exec() == QDialog::Accepted)
        AddFileAttachment(recorder.Filename(), recorder.Comments());
}

void TfraAttachments::AddFromCameraClick()
{
    // The capture window reads the agency's cameras as it is made, so that may fail too.
    QByteArray jpeg;
    // The settings store lives on the stack inside the lambda, and the capture dialog keeps only a
    // pointer to it, so both end together before anything is stored.
    RunHandler([&] {
        TCvVideoSettingsSharedIni settings;
        TfrmVideoFrameCapture capture(window());
        capture.SetSettingsStorage(&settings);
        if (capture.exec() == QDialog::Accepted)
            jpeg = capture.JPEGImage();
    });
    // The JPEG stays empty when the dialog is cancelled, throws or has no frozen frame; in those
    // cases no name is asked for.
    if (!jpeg.isEmpty())
        AddImageAttachment(jpeg, QStringLiteral("CameraImage.jpg"),
                           QStringLiteral("Enter a filename for the captured image attachment."));
}

void TfraAttachments::AddURLClick()
{
    RunCommand([this] {
        QString url;
        if (InputURL(QStringLiteral("URL"), QStringLiteral("Enter URL"), url))
            m_store->AddURLAttachment(url);
    });
}

void TfraAttachments::OpenClick()
{
    RunCommand([this] {
        if (!HasRows())
            return;
        // The key is read once before the work, so the store works on the row that was current
        // when the command began.
        const QString key = CurrentKey();
        WithProgress([&](const TCvProgressEvent& progress) { m_store->OpenAttachment(key, progress); });
    });
}

void TfraAttachments::SaveAsClick()
{
    RunCommand([this] {
        if (!HasRows())
            return;
        const QString key = CurrentKey();
        // The save dialog proposes the attachment's stored file name; an empty result means it was
        // cancelled.
        const QString target = TCvPrompts::Instance().SaveFileName(
            QStringLiteral("Save file as"),
            m_store->qryAttachmentList()->FieldByName(QStringLiteral("FileName")).AsString(), kFileFilter);
        if (target.isEmpty())
            return;
        WithProgress([&](const TCvProgressEvent& progress) { m_store->SaveAttachmentToFile(key, target, progress); });
    });
}

void TfraAttachments::DeleteClick()
{
    RunCommand([this] {
        // The confirmation is asked only when there is a row; the list's Delete removes the
        // current row.
        if (HasRows() && Confirm(QStringLiteral("Delete attachment?")))
            m_store->qryAttachmentList()->Delete();
    });
}

void TfraAttachments::EditCommentsClick()
{
    RunCommand([this] {
        if (!HasRows())
            return;
        TCvAttachmentListQuery* list = m_store->qryAttachmentList();
        list->Edit(); // holds the row's lock while the dialog is open
        TfrmAttachmentComments dialog(this);
        dialog.SetComments(list->FieldByName(QStringLiteral("Comments")).AsString());
        if (dialog.exec() != QDialog::Accepted) {
            list->Cancel();
            return;
        }
        try {
            list->FieldByName(QStringLiteral("Comments")).SetAsString(dialog.Comments());
            list->Post();
        } catch (...) {
            list->Cancel();
            throw;
        }
        // The list is reread after a successful post so the grid shows the saved comments.
        m_store->RefreshDataSet();
    });
}

void TfraAttachments::RefreshClick()
{
    RunCommand([this] { m_store->RefreshDataSet(); });
}

bool TfraAttachments::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui->wdgrAttachments->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (EditingEnabled() && !LocalFiles(drag->mimeData()).isEmpty()) {
            drag->acceptProposedAction();
            return true;
        }
        // A drag without local files, or one made while editing is off, is refused and consumed so
        // the grid view does not handle it.
        drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = LocalFiles(drop->mimeData());
        // Returning true without accepting consumes a drop that can't be used, so the view never
        // acts on it.
        if (!EditingEnabled() || files.isEmpty())
            return true;
        drop->acceptProposedAction();
        // The file list is copied into the command, which adds the files and then moves the focus
        // back to the grid.
        RunCommand([this, files] { AddFiles(files); });
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void TfraAttachments::ShowInformation(const QString& Msg)
{
    TCvPrompts::Instance().MessageDlg(Msg, TMsgDlgType::mtInformation, mbOK);
}

bool TfraAttachments::Confirm(const QString& Msg)
{
    return TCvPrompts::Instance().MessageDlg(Msg, TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes;
}

bool TfraAttachments::InputFileName(const QString& Caption, const QString& Prompt, QString& Value)
{
    return TCvPrompts::Instance().InputQuery(Caption, Prompt, Value);
}

bool TfraAttachments::InputURL(const QString& Caption, const QString& Prompt, QString& Value)
{
    return TCvPrompts::Instance().InputQuery(Caption, Prompt, Value);
}

bool TfraAttachments::CheckFileSize(const QString& FileName, qint64 Size)
{
    // A file exactly at the maximum is allowed. Example: with a maximum of 1000 bytes, 1000
    // passes, while 1001 shows the warning and returns false.
    if (Size <= m_store->MaxAttachmentSize())
        return true;
    TCvPrompts::Instance().MessageDlg(m_store->TooLargeMessage(FileName), TMsgDlgType::mtWarning, mbOK);
    return false;
}
