/*
 * Keeps one combo box listing the connected video devices and the network cameras, sorted together
 * and followed by an entry for adding a camera. It switches between a device panel of input, size
 * and subtype lists and a camera panel of URL and credentials. Which panel shows is decided from
 * m_deviceName alone, by asking the camera settings object whether it knows that name. Camera
 * edits go into the settings object as the selection moves and are committed only when OK closes
 * the dialog; Cancel rereads the cameras and returns to the name selected when the dialog was
 * shown.
 */
#include "fmVideoCaptureConfig.h"
#include "ui_fmVideoCaptureConfig.h"

#include "CvExceptions.h"
#include "CvPrompts.h"
#include "CvRunHandler.h"

#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalBlocker>

// Kept as the last list entry; choosing it starts the prompt for a new camera instead of selecting
// a source.
const QString TfrmVideoCaptureConfig::AddIPCameraEntry = QStringLiteral("<Add IP Camera>");

namespace {
// Longest camera name AddIPCamera accepts, counted after trimming.
constexpr int kCameraNameLength = 25;
} // namespace

TfrmVideoCaptureConfig::TfrmVideoCaptureConfig(QWidget* parent, TCvSQLDatabase* connection)
    : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmVideoCaptureConfig>())
{
    ui->setupUi(this);
    m_ipCameras = std::make_unique<TCvIPCameraSettings>(connection);
    // SetVideoDevice starts this timer instead of refreshing the panels itself, so several calls
    // within 50 ms lead to one ShowIPCameraPanel, which stops the timer whenever it runs.
    m_comboBoxTimer.setSingleShot(true);
    m_comboBoxTimer.setInterval(50);
    connect(&m_comboBoxTimer, &QTimer::timeout, this, &TfrmVideoCaptureConfig::ShowIPCameraPanel);
    connect(ui->cbVideoDevice, &QComboBox::activated, this, &TfrmVideoCaptureConfig::cbVideoDeviceActivated);
    connect(ui->btnDeleteIPCamera, &QPushButton::clicked, this, &TfrmVideoCaptureConfig::btnDeleteIPCameraClick);
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FillDeviceList();
    ShowIPCameraPanel();
    AfterConstruction();
}

TfrmVideoCaptureConfig::~TfrmVideoCaptureConfig() = default;

QStringList TfrmVideoCaptureConfig::VideoDevices() const
{
    QStringList entries;
    for (int i = 0; i < ui->cbVideoDevice->count(); ++i)
        entries.append(ui->cbVideoDevice->itemText(i));
    return entries;
}

// Device lines may end in CR, LF or CRLF, while camera lines are split on CRLF only, and empty
// lines are dropped from both. With no names at all, one empty entry is kept before the add entry.
// Signals from the combo box are blocked while it is refilled.
void TfrmVideoCaptureConfig::FillDeviceList()
{
    QStringList names;
    for (const QString& line : m_videoGrabberDevices.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        if (!line.isEmpty())
            names.append(line);
    for (const QString& line : m_ipCameras->CameraString().split(QStringLiteral("\r\n")))
        if (!line.isEmpty())
            names.append(line);
    names.sort(Qt::CaseInsensitive);
    if (names.isEmpty())
        names.append(QString());
    names.append(AddIPCameraEntry);
    const QSignalBlocker blocker(ui->cbVideoDevice);
    ui->cbVideoDevice->clear();
    ui->cbVideoDevice->addItems(names);
}

// Reselects after the rebuild: the remembered name if it is still listed, ignoring case;
// otherwise, when the old index now lies on or past the add entry, the one before it. With two
// devices and the add entry at index 2, a remembered index 2 gives 2 >= 2 and selects index 1. An
// empty name takes the first entry when the list has more than one entry.
void TfrmVideoCaptureConfig::SetVideoDevicesText(const QString& text)
{
    const int remembered = ui->cbVideoDevice->currentIndex();
    m_videoGrabberDevices = text;
    RunHandler([&] { m_ipCameras->CheckCameraConflict(text); });
    FillDeviceList();
    const QStringList entries = VideoDevices();
    if (m_deviceName.isEmpty() && entries.size() > 1)
        m_deviceName = entries.first();
    int found = -1;
    for (int i = 0; i < entries.size() && found < 0; ++i)
        if (entries[i].compare(m_deviceName, Qt::CaseInsensitive) == 0)
            found = i;
    if (found >= 0)
        SetVideoDevice(found);
    else if (remembered >= entries.size() - 1)
        SetVideoDevice(remembered - 1);
    else if (!entries.isEmpty())
        SetVideoDevice(0);
}

int TfrmVideoCaptureConfig::VideoDevice() const
{
    return ui->cbVideoDevice->currentIndex();
}

// The name follows the index and becomes empty for an index outside the list, such as -1; the
// panels are refreshed later by the timer.
void TfrmVideoCaptureConfig::SetVideoDevice(int index)
{
    {
        const QSignalBlocker blocker(ui->cbVideoDevice);
        ui->cbVideoDevice->setCurrentIndex(index);
    }
    m_deviceName = index >= 0 && index < ui->cbVideoDevice->count() ? ui->cbVideoDevice->itemText(index) : QString();
    m_comboBoxTimer.start();
}

// The name is kept even when the list lacks it, in which case the first entry is only shown as
// selected; this lookup is case-sensitive, unlike the one in SetVideoDevicesText.
void TfrmVideoCaptureConfig::SetDeviceName(const QString& name)
{
    m_deviceName = name;
    const int found = VideoDevices().indexOf(name);
    {
        const QSignalBlocker blocker(ui->cbVideoDevice);
        ui->cbVideoDevice->setCurrentIndex(found >= 0 ? found : 0);
    }
    ShowIPCameraPanel();
}

// A selection outside the entries falls back to the first one, or to no selection for an empty
// list: three entries with selected 5 give index 0.
void TfrmVideoCaptureConfig::FillList(QComboBox* list, const QStringList& entries, int selected)
{
    const QSignalBlocker blocker(list);
    list->clear();
    list->addItems(entries);
    list->setCurrentIndex(selected >= 0 && selected < entries.size() ? selected : (entries.isEmpty() ? -1 : 0));
}

void TfrmVideoCaptureConfig::SetVideoInputs(const QStringList& entries, int selected)
{
    FillList(ui->cbVideoInput, entries, selected);
    ShowIPCameraPanel();
}

void TfrmVideoCaptureConfig::SetVideoSizes(const QStringList& entries, int selected)
{
    FillList(ui->cbVideoSize, entries, selected);
    ShowIPCameraPanel();
}

void TfrmVideoCaptureConfig::SetVideoSubtypes(const QStringList& entries, int selected)
{
    FillList(ui->cbVideoSubtype, entries, selected);
    ShowIPCameraPanel();
}

QStringList TfrmVideoCaptureConfig::VideoInputs() const
{
    QStringList entries;
    for (int i = 0; i < ui->cbVideoInput->count(); ++i)
        entries.append(ui->cbVideoInput->itemText(i));
    return entries;
}

QStringList TfrmVideoCaptureConfig::VideoSizes() const
{
    QStringList entries;
    for (int i = 0; i < ui->cbVideoSize->count(); ++i)
        entries.append(ui->cbVideoSize->itemText(i));
    return entries;
}

QStringList TfrmVideoCaptureConfig::VideoSubtypes() const
{
    QStringList entries;
    for (int i = 0; i < ui->cbVideoSubtype->count(); ++i)
        entries.append(ui->cbVideoSubtype->itemText(i));
    return entries;
}

int TfrmVideoCaptureConfig::VideoInput() const
{
    return ui->cbVideoInput->currentIndex();
}

int TfrmVideoCaptureConfig::VideoSize() const
{
    return ui->cbVideoSize->currentIndex();
}

int TfrmVideoCaptureConfig::VideoSubtype() const
{
    return ui->cbVideoSubtype->currentIndex();
}

// A name the camera settings find by index counts as a network camera. Any other name, an empty
// one included, shows the device panel, where each list and its label are enabled only when the
// list has entries.
void TfrmVideoCaptureConfig::ShowIPCameraPanel()
{
    m_comboBoxTimer.stop();
    const int camera = m_ipCameras->GetIndexByName(m_deviceName);
    m_isIpCamera = camera >= 0;
    ui->pnlIPCamera->setVisible(m_isIpCamera);
    ui->pnlIPCamera->setEnabled(m_isIpCamera);
    ui->pnlVideoDevice->setVisible(!m_isIpCamera);
    ui->pnlVideoDevice->setEnabled(!m_isIpCamera);
    ui->btnDeleteIPCamera->setVisible(m_isIpCamera);
    ui->btnDeleteIPCamera->setEnabled(m_isIpCamera);
    if (m_isIpCamera) {
        ui->edIPCameraURL->setText(m_ipCameras->GetURL(camera));
        ui->edUserName->setText(m_ipCameras->GetUserName(camera));
        ui->edPassword->setText(m_ipCameras->GetPassword(camera));
    } else {
        const std::pair<QLabel*, QComboBox*> lists[] = {{ui->lblVideoInput, ui->cbVideoInput},
                                                        {ui->lblVideoSize, ui->cbVideoSize},
                                                        {ui->lblVideoSubtype, ui->cbVideoSubtype}};
        for (const auto& [label, list] : lists) {
            label->setEnabled(list->count() > 0);
            list->setEnabled(list->count() > 0);
        }
    }
}

// Saves the edit fields under the current name, so it must run before m_deviceName moves to
// another entry.
void TfrmVideoCaptureConfig::StoreIPCameraFields()
{
    m_ipCameras->UpdateCameraInfo(m_deviceName, ui->edIPCameraURL->text(), ui->edUserName->text(),
                                  ui->edPassword->text());
}

// The signal goes out for every choice, the add entry included. Fields are stored while
// m_deviceName still names the camera shown before, and the add entry leaves that name unchanged
// so the prompt can fall back to it.
void TfrmVideoCaptureConfig::cbVideoDeviceActivated(int index)
{
    const QString entry = ui->cbVideoDevice->itemText(index);
    emit VideoDeviceChanged(entry);
    StoreIPCameraFields();
    if (entry == AddIPCameraEntry) {
        AddIPCamera();
    } else {
        m_deviceName = entry;
        ShowIPCameraPanel();
    }
}

// Asks until a name is accepted. A cancelled or blank prompt returns the list to the previous
// selection. Over-long names, and names already in the list ignoring case, are refused with a
// message and asked again.
void TfrmVideoCaptureConfig::AddIPCamera()
{
    TCvPrompts& prompts = TCvPrompts::Instance();
    for (;;) {
        QString name;
        if (!prompts.InputQuery(QStringLiteral("Enter Camera Name"),
                                QStringLiteral("Enter a name for the new IP camera"), name)) {
            SetDeviceName(m_deviceName);
            return;
        }
        name = name.trimmed();
        if (name.isEmpty()) {
            SetDeviceName(m_deviceName);
            return;
        }
        if (name.size() > kCameraNameLength) {
            prompts.MessageDlg(
                QStringLiteral("A camera name can be at most %1 characters long.").arg(kCameraNameLength),
                TMsgDlgType::mtInformation, mbOK);
            continue;
        }
        if (VideoDevices().contains(name, Qt::CaseInsensitive)) {
            prompts.MessageDlg(QStringLiteral("A camera with that name already exists. Please enter a different name."),
                               TMsgDlgType::mtInformation, mbOK);
            continue;
        }
        // The new camera has no URL or credentials yet, so its fields are cleared and its delete
        // button is hidden again after ShowIPCameraPanel showed it.
        m_ipCameras->AddCameraAndMark(name);
        FillDeviceList();
        SetDeviceName(name);
        ui->edIPCameraURL->clear();
        ui->edUserName->clear();
        ui->edPassword->clear();
        ui->btnDeleteIPCamera->setVisible(false);
        ui->btnDeleteIPCamera->setEnabled(false);
        ui->edIPCameraURL->setFocus();
        return;
    }
}

// After the rebuild, the old index may point at the add entry: deleting B from [A, B, add entry]
// leaves [A, add entry], and position 1 >= 1 steps back to A.
void TfrmVideoCaptureConfig::btnDeleteIPCameraClick()
{
    if (!m_isIpCamera)
        return;
    if (TCvPrompts::Instance().MessageDlg(QStringLiteral("Are you sure you want to remove this camera from the list?"),
                                          TMsgDlgType::mtInformation, mbYes | mbNo) != mrYes)
        return;
    int position = ui->cbVideoDevice->currentIndex();
    m_ipCameras->DeleteCameraAndMark(ui->cbVideoDevice->currentText());
    FillDeviceList();
    if (position >= ui->cbVideoDevice->count() - 1)
        --position;
    // SetVideoDevice only starts the timer; the direct ShowIPCameraPanel that follows stops it and
    // updates the panels now.
    SetVideoDevice(position);
    ShowIPCameraPanel();
}

void TfrmVideoCaptureConfig::showEvent(QShowEvent* event)
{
    TOrvThemeForm::showEvent(event);
    // Remembered so that Cancel can return to the source selected when the dialog opened.
    m_openingDeviceName = ui->cbVideoDevice->currentText();
    ShowIPCameraPanel();
    ui->cbVideoDevice->setFocus();
}

// Both branches reread the cameras with GetCameras and rebuild the list before restoring a
// selection: OK keeps the name current at closing, and Cancel the one from when the dialog was
// shown.
void TfrmVideoCaptureConfig::done(int result)
{
    if (result == QDialog::Accepted) {
        m_deviceName = ui->cbVideoDevice->currentText();
        StoreIPCameraFields();
        // Should nothing be written, the dialog stays open with the changes.
        if (!RunHandler([this] { m_ipCameras->CommitChanges(); }))
            return;
        m_ipCameras->GetCameras();
        FillDeviceList();
        SetDeviceName(m_deviceName);
    } else {
        m_ipCameras->GetCameras();
        FillDeviceList();
        SetDeviceName(m_openingDeviceName);
    }
    TOrvThemeForm::done(result);
}
