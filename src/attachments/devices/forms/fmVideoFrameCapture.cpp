/*
 * Shows a live picture from a video capture device or a network camera, freezes one frame and
 * hands it out as a JPEG once the dialog is accepted. A TCvVideoGrabber does the capture and
 * rotation. A child TfrmVideoCaptureConfig holds the device list, the camera table and the current
 * device name, and the two are kept in step through VideoDeviceChanged and RefreshVideoDevices.
 * FirstShow loads source, formats and rotation from the settings storage when one is set and
 * starts the preview; done saves them back. Rotation is kept in the storage for devices and in the
 * camera table for network cameras.
 */
#include "fmVideoFrameCapture.h"
#include "ui_fmVideoFrameCapture.h"

#include "CvBusyCursor.h"
#include "CvFrontalGuide.h"
#include "CvIPCameraSettings.h"
#include "CvPrompts.h"
#include "CvRunHandler.h"
#include "CvVideoSettingsStorage.h"
#include "fmVideoCaptureConfig.h"

#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QImageWriter>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>

namespace {
const QString kMalfunction = QStringLiteral("Camera is malfunctioning or is not connected.");

// Picks one line of newline-separated text. Empty text or an index outside the lines gives an
// empty string: "A\nB" with index 1 gives "B", and with index 2 or -1 gives nothing.
QString LineAt(const QString& text, int index)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    return text.isEmpty() || index < 0 || index >= lines.size() ? QString() : lines[index];
}

// Empty text gives an empty list instead of the single empty line that splitting would produce.
QStringList Lines(const QString& text)
{
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}
} // namespace

TfrmVideoFrameCapture::TfrmVideoFrameCapture(QWidget* parent, TCvSQLDatabase* configConnection)
    : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmVideoFrameCapture>())
{
    ui->setupUi(this);
    // Owned by the dialog as its Qt parent; starts at 90 degrees until ApplyRotation sets the
    // stored angle.
    m_grabber = new TCvVideoGrabber(this);
    m_grabber->SetRotation(rt_90_deg);
    m_config = new TfrmVideoCaptureConfig(this, configConnection);

    // Each action gets an object name, and its triggered signal is tied to the given slot.
    const auto makeAction = [this](const char* name, const QString& text, auto slot) {
        auto* action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    m_actFreeze =
        makeAction("actFreeze", QStringLiteral("&Freeze Video Image"), &TfrmVideoFrameCapture::actFreezeExecute);
    m_actLive = makeAction("actLive", QStringLiteral("&Live Video Image"), &TfrmVideoFrameCapture::actLiveExecute);
    m_actSave = makeAction("actSave", QStringLiteral("&Save Video Image"), &TfrmVideoFrameCapture::actSaveExecute);
    m_actCancel = makeAction("actCancel", QStringLiteral("&Cancel Video Image"), &QDialog::reject);
    for (QAction* check : {m_actFreeze, m_actLive})
        check->setCheckable(true);
    // The group makes Freeze and Live exclusive, so checking one unchecks the other; Save stays
    // disabled until a frame is frozen.
    auto* group = new QActionGroup(this);
    group->addAction(m_actFreeze);
    group->addAction(m_actLive);
    m_actLive->setChecked(true);
    m_actSave->setEnabled(false);
    m_actFreeze->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
    m_actLive->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_actSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_actCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    ui->tbFreeze->setDefaultAction(m_actFreeze);
    ui->tbLive->setDefaultAction(m_actLive);
    ui->tbSave->setDefaultAction(m_actSave);
    ui->tbCancel->setDefaultAction(m_actCancel);

    auto* menuBar = new QMenuBar(this);
    m_configMenu = menuBar->addMenu(QStringLiteral("Config"));
    m_configMenu->setObjectName(QStringLiteral("mnuConfig"));
    QAction* configuration = makeAction("actVideoConfiguration", QStringLiteral("&Video Configuration..."),
                                        &TfrmVideoFrameCapture::actVideoConfigurationExecute);
    configuration->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    QAction* rotateRight =
        makeAction("actRotateRight", QStringLiteral("Rotate &Right"), &TfrmVideoFrameCapture::actRotateRightExecute);
    rotateRight->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    QAction* rotateLeft =
        makeAction("actRotateLeft", QStringLiteral("Rotate &Left"), &TfrmVideoFrameCapture::actRotateLeftExecute);
    rotateLeft->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    QAction* cardInfo = makeAction("actVideoCardInfo", QStringLiteral("Display Video Card Information..."),
                                   &TfrmVideoFrameCapture::actVideoCardInfoExecute);
    m_configMenu->addAction(configuration);
    m_configMenu->addSeparator();
    m_configMenu->addActions({rotateRight, rotateLeft});
    m_configMenu->addSeparator();
    m_configMenu->addAction(cardInfo);
    // Added to the dialog as well as to the menu, so their shortcuts do not depend on the menu;
    // for that reason actVideoConfigurationExecute checks for itself whether the menu is enabled.
    addActions({configuration, rotateRight, rotateLeft});
    layout()->setMenuBar(menuBar);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(false);
    // Each pane shows one of the StatusTexts strings.
    for (QLabel*& pane : m_panes) {
        pane = new QLabel(this);
        pane->setMinimumWidth(150);
        m_statusBar->addWidget(pane);
    }
    layout()->addWidget(m_statusBar);

    // Queued, so frames are handled from the dialog's event loop rather than inside the grabber's
    // emit.
    connect(m_grabber, &TCvVideoGrabber::FrameReady, this, &TfrmVideoFrameCapture::FrameArrived, Qt::QueuedConnection);
    connect(m_grabber, &TCvVideoGrabber::PreviewFailed, this, &TfrmVideoFrameCapture::PreviewFailed);
    connect(m_grabber, &TCvVideoGrabber::DeviceArrivalOrRemoval, this, &TfrmVideoFrameCapture::DeviceArrivalOrRemoval);
    // Follows the selection in the configuration dialog at once. Names the grabber gives no index
    // for, such as network cameras, and the device already in use change nothing.
    connect(m_config, &TfrmVideoCaptureConfig::VideoDeviceChanged, this, [this](const QString& name) {
        const int index = m_grabber->VideoDeviceIndex(name);
        if (index >= 0 && index != m_grabber->VideoDevice()) {
            m_grabber->SetVideoDevice(index);
            FillVideoFormats();
        }
    });
    connect(ui->VideoGrabber, &TCvVideoPreview::DoubleClicked, this, [this] {
        TCvPrompts::Instance().ShowMessage(
            QStringLiteral("%1x%2").arg(m_grabber->VideoWidth()).arg(m_grabber->VideoHeight()));
    });
    AfterConstruction();
}

TfrmVideoFrameCapture::~TfrmVideoFrameCapture()
{
    m_grabber->StopPreview();
}

void TfrmVideoFrameCapture::SetAnsiNistFrontal(bool on)
{
    m_ansiNistFrontal = on;
    ui->VideoGrabber->SetFrontalGuide(on);
}

QString TfrmVideoFrameCapture::VideoDeviceName() const
{
    return m_config->DeviceName();
}

// Only a connected device is selected in the grabber; any other name falls back to device 0. The
// configuration dialog receives the name in every case, so a network camera name is kept there and
// decides IsIpCamera.
void TfrmVideoFrameCapture::SetVideoDeviceName(const QString& name)
{
    if (!name.isEmpty() && TCvIPCameraSettings::TokenInDelimString(ConnectedVideoDevices(), name))
        m_grabber->SetVideoDevice(m_grabber->VideoDeviceIndex(name));
    else
        m_grabber->SetVideoDevice(0);
    m_config->SetDeviceName(name);
}

QString TfrmVideoFrameCapture::VideoInputName() const
{
    return LineAt(m_grabber->VideoInputs(), m_grabber->VideoInput());
}

// Like the size and subtype setters, an empty name selects index 0, and any other name goes
// through the grabber's lookup.
void TfrmVideoFrameCapture::SetVideoInputName(const QString& name)
{
    m_grabber->SetVideoInput(name.isEmpty() ? 0 : m_grabber->VideoInputIndex(name));
}

QString TfrmVideoFrameCapture::VideoSizeName() const
{
    return LineAt(m_grabber->VideoSizes(), m_grabber->VideoSize());
}

void TfrmVideoFrameCapture::SetVideoSizeName(const QString& name)
{
    m_grabber->SetVideoSize(name.isEmpty() ? 0 : m_grabber->VideoSizeIndex(name));
}

QString TfrmVideoFrameCapture::VideoSubtypeName() const
{
    return LineAt(m_grabber->VideoSubtypes(), m_grabber->VideoSubtype());
}

void TfrmVideoFrameCapture::SetVideoSubtypeName(const QString& name)
{
    m_grabber->SetVideoSubtype(name.isEmpty() ? 0 : m_grabber->VideoSubtypeIndex(name));
}

// Encodes the frozen picture once, as RGB32 JPEG at quality 90, and keeps the bytes until
// actFreezeExecute clears them for a new frame; with no picture the result is empty.
QByteArray TfrmVideoFrameCapture::JPEGImage() const
{
    if (m_picture.isNull())
        return {};
    if (m_jpeg.isEmpty()) {
        QBuffer buffer(&m_jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        writer.write(m_picture.convertToFormat(QImage::Format_RGB32));
    }
    return m_jpeg;
}

// Order matters here. The settings pick the device name before the list is rebuilt, IsIpCamera
// depends on that name, and the rotation is applied before the preview starts.
void TfrmVideoFrameCapture::FirstShow()
{
    LoadSettings();
    RefreshVideoDevices();
    if (m_config->IsIpCamera())
        SetupIPCamera();
    ApplyRotation();
    StartPreview();
    CheckCameraState();
}

void TfrmVideoFrameCapture::done(int result)
{
    // The grabber's rotation is read back first, so that SaveSettings stores the angle in use at
    // closing.
    ReadRotation();
    SaveSettings();
    m_grabber->StopPreview();
    TOrvThemeForm::done(result);
}

// Without a settings storage the grabber keeps its defaults. Devices are refreshed before the
// names are applied so the lookups can find them. The rotation then comes from the camera table
// for a network camera and from the storage otherwise.
void TfrmVideoFrameCapture::LoadSettings()
{
    if (!m_settingsStorage)
        return;
    m_settingsStorage->Load();
    m_grabber->RefreshDevices();
    SetVideoDeviceName(m_settingsStorage->VideoDeviceName);
    SetVideoInputName(m_settingsStorage->VideoInputName);
    SetVideoSizeName(m_settingsStorage->VideoSizeName);
    SetVideoSubtypeName(m_settingsStorage->VideoSubtypeName);
    if (m_config->IsIpCamera()) {
        TCvIPCameraSettings* cameras = m_config->IPCameras();
        m_rotationAngle = cameras->GetRotationAngle(cameras->GetIndexByName(m_config->DeviceName()));
    } else {
        m_rotationAngle = m_settingsStorage->RotationAngle;
    }
}

// Mirrors LoadSettings: a network camera's rotation goes to the camera table, a device's goes to
// the storage, and the source and format names always go to the storage.
void TfrmVideoFrameCapture::SaveSettings()
{
    if (!m_settingsStorage)
        return;
    if (m_config->IsIpCamera())
        StoreCameraRotation();
    else
        m_settingsStorage->RotationAngle = m_rotationAngle;
    m_settingsStorage->VideoDeviceName = VideoDeviceName();
    m_settingsStorage->VideoInputName = VideoInputName();
    m_settingsStorage->VideoSizeName = VideoSizeName();
    m_settingsStorage->VideoSubtypeName = VideoSubtypeName();
    m_settingsStorage->Save();
}

void TfrmVideoFrameCapture::StoreCameraRotation()
{
    RunHandler([this] { m_config->IPCameras()->UpdateRotationAngle(m_config->DeviceName(), m_rotationAngle); });
}

// URL and credentials are cleared first, so a name missing from the camera table leaves the
// grabber with none instead of the previous camera's; a known camera also brings its own rotation.
void TfrmVideoFrameCapture::SetupIPCamera()
{
    m_grabber->SetVideoSource(vs_IPCamera);
    m_grabber->SetConnectionTimeoutMs(2000);
    m_grabber->SetIPCameraURL(QString());
    m_grabber->SetIPCameraCredentials(QString(), QString());
    TCvIPCameraSettings* cameras = m_config->IPCameras();
    const int camera = cameras->GetIndexByName(m_config->DeviceName());
    if (camera >= 0) {
        m_rotationAngle = cameras->GetRotationAngle(camera);
        ApplyRotation();
        m_grabber->SetIPCameraURL(cameras->GetURL(camera));
        m_grabber->SetIPCameraCredentials(cameras->GetUserName(camera), cameras->GetPassword(camera));
    }
}

// Any angle other than 0, 180 or 270, such as 45 or -90, falls back to 90 degrees, the grabber's
// starting rotation.
void TfrmVideoFrameCapture::ApplyRotation()
{
    switch (m_rotationAngle) {
    case 0:
        m_grabber->SetRotation(rt_0_deg);
        break;
    case 180:
        m_grabber->SetRotation(rt_180_deg);
        break;
    case 270:
        m_grabber->SetRotation(rt_270_deg);
        break;
    default:
        m_grabber->SetRotation(rt_90_deg);
        break;
    }
}

// Inverse of ApplyRotation; a rotation outside the three named cases reads as 90.
void TfrmVideoFrameCapture::ReadRotation()
{
    switch (m_grabber->Rotation()) {
    case rt_0_deg:
        m_rotationAngle = 0;
        break;
    case rt_180_deg:
        m_rotationAngle = 180;
        break;
    case rt_270_deg:
        m_rotationAngle = 270;
        break;
    default:
        m_rotationAngle = 90;
        break;
    }
}

// Two connected devices A and B give "A\r\nB\r\n"; the configuration dialog drops the empty line
// after the final break.
QString TfrmVideoFrameCapture::ConnectedVideoDevices() const
{
    QString result;
    for (const QString& name : Lines(m_grabber->VideoDevices()))
        if (m_grabber->IsVideoDeviceConnected(m_grabber->VideoDeviceIndex(name)))
            result += name + QStringLiteral("\r\n");
    return result;
}

void TfrmVideoFrameCapture::RefreshVideoDevices()
{
    m_config->SetVideoDevicesText(ConnectedVideoDevices());
    FillVideoFormats();
}

// With no device selected, the three lists are emptied with no selection, which also disables them
// in the device panel.
void TfrmVideoFrameCapture::FillVideoFormats()
{
    if (m_grabber->VideoDevice() < 0) {
        m_config->SetVideoInputs({}, -1);
        m_config->SetVideoSizes({}, -1);
        m_config->SetVideoSubtypes({}, -1);
        return;
    }
    m_config->SetVideoInputs(Lines(m_grabber->VideoInputs()), m_grabber->VideoInput());
    m_config->SetVideoSizes(Lines(m_grabber->VideoSizes()), m_grabber->VideoSize());
    m_config->SetVideoSubtypes(Lines(m_grabber->VideoSubtypes()), m_grabber->VideoSubtype());
}

// Clears m_failureShown so that a failure of the new preview is reported once again, and shows the
// last frame straight away.
void TfrmVideoFrameCapture::StartPreview()
{
    TCvBusyCursor busy;
    m_failureShown = false;
    m_grabber->StartPreview();
    ui->VideoGrabber->SetFrame(m_grabber->LastFrame());
}

void TfrmVideoFrameCapture::RestartPreview()
{
    m_grabber->StopPreview();
    StartPreview();
    raise();
    activateWindow();
}

// Returns false, disables Freeze and shows an error when the grabber reports cs_Down; otherwise it
// enables Freeze.
bool TfrmVideoFrameCapture::CheckCameraState()
{
    if (m_grabber->CurrentState() == cs_Down) {
        m_actFreeze->setEnabled(false);
        TCvPrompts::Instance().MessageDlg(kMalfunction, TMsgDlgType::mtError, mbOK);
        return false;
    }
    m_actFreeze->setEnabled(true);
    return true;
}

// Frames are drawn only while the live page shows; the status panes follow each frame only in
// frontal mode.
void TfrmVideoFrameCapture::FrameArrived()
{
    if (ui->pcPages->currentWidget() != ui->tsLive)
        return;
    ui->VideoGrabber->SetFrame(m_grabber->LastFrame());
    if (m_ansiNistFrontal)
        UpdateStatus();
}

void TfrmVideoFrameCapture::PreviewFailed()
{
    // A device unplugged or a stream that ended: said once, and the window stays usable.
    if (m_failureShown)
        return;
    m_failureShown = true;
    if (ui->pcPages->currentWidget() == ui->tsLive)
        CheckCameraState();
}

// The current name is taken before the refresh, which can move the dialog's selection. The device
// is reselected only when the grabber captures from a device, the dialog is not on a network
// camera and the name matches ignoring case; the preview restarts if the live page shows.
void TfrmVideoFrameCapture::DeviceArrivalOrRemoval(const QString& name, bool arrived)
{
    if (!arrived)
        m_config->IPCameras()->RemoveIgnoredCamera(name);
    const QString current = m_config->DeviceName();
    RefreshVideoDevices();
    if (m_grabber->VideoSource() == vs_VideoCaptureDevice && !m_config->IsIpCamera() &&
        current.compare(name, Qt::CaseInsensitive) == 0) {
        // The device shown went or came back: the preview follows it.
        SetVideoDeviceName(current);
        if (ui->pcPages->currentWidget() == ui->tsLive) {
            RestartPreview();
            CheckCameraState();
        }
    }
}

// Without the frontal guide the panes describe the whole frame and compliance reads N/A; with it
// they describe the guide rectangle and whether it is compliant.
QStringList TfrmVideoFrameCapture::StatusTexts() const
{
    const int width = m_grabber->VideoWidth();
    const int height = m_grabber->VideoHeight();
    if (!m_ansiNistFrontal)
        return {CvFrontalGuide::ResolutionText(width, height), CvFrontalGuide::AspectRatioText(width, height),
                CvFrontalGuide::CompliantText(QStringLiteral("N/A"))};
    const QRect guide = CvFrontalGuide::GetFrontalGuideRect(width, height);
    return {CvFrontalGuide::ResolutionText(guide.width(), guide.height()),
            CvFrontalGuide::AspectRatioText(guide.width(), guide.height()),
            CvFrontalGuide::CompliantText(CvFrontalGuide::IsCompliant(guide) ? QStringLiteral("Yes")
                                                                             : QStringLiteral("No"))};
}

// Weight and colour change only in frontal mode; otherwise the panes keep whatever style they had
// last.
void TfrmVideoFrameCapture::UpdateStatus()
{
    const QStringList texts = StatusTexts();
    for (int i = 0; i < 3; ++i)
        m_panes[i]->setText(texts[i]);
    if (!m_ansiNistFrontal)
        return;
    const bool compliant = CvFrontalGuide::IsCompliant(
        CvFrontalGuide::GetFrontalGuideRect(m_grabber->VideoWidth(), m_grabber->VideoHeight()));
    for (QLabel* pane : m_panes)
        SetStatusPaneStyle(pane, compliant);
}

// Non-compliant panes turn bold and red, compliant ones plain black.
void TfrmVideoFrameCapture::SetStatusPaneStyle(QLabel* pane, bool compliant)
{
    QFont font = pane->font();
    font.setBold(!compliant);
    pane->setFont(font);
    QPalette palette = pane->palette();
    palette.setColor(QPalette::WindowText, compliant ? Qt::black : Qt::red);
    pane->setPalette(palette);
}

// A camera that is down leaves the dialog live, and Live is checked again because triggering
// Freeze had moved the check. In frontal mode only the guide rectangle is kept. The cached JPEG is
// cleared so that JPEGImage encodes the new picture.
void TfrmVideoFrameCapture::actFreezeExecute()
{
    if (!CheckCameraState()) {
        m_actLive->setChecked(true);
        return;
    }
    m_actFreeze->setChecked(true);
    m_configMenu->setEnabled(false);
    QImage frame = m_grabber->LastFrame();
    if (m_ansiNistFrontal)
        frame = frame.copy(CvFrontalGuide::GetFrontalGuideRect(frame.width(), frame.height()));
    m_picture = frame;
    m_jpeg.clear();
    ui->imgCaptured->SetFrame(m_picture);
    m_actSave->setEnabled(true);
    m_grabber->PausePreview();
    ui->pcPages->setCurrentWidget(ui->tsCaptured);
}

// Returns to the live page, resumes the paused preview and disables Save, while m_picture keeps
// the last frozen frame.
void TfrmVideoFrameCapture::actLiveExecute()
{
    m_actLive->setChecked(true);
    m_actSave->setEnabled(false);
    m_configMenu->setEnabled(true);
    m_grabber->ResumePreview();
    ui->pcPages->setCurrentWidget(ui->tsLive);
    CheckCameraState();
}

// Accepts only with a frozen picture; otherwise it reports that no image is there and rejects.
void TfrmVideoFrameCapture::actSaveExecute()
{
    if (!m_picture.isNull()) {
        accept();
        return;
    }
    TCvPrompts::Instance().MessageDlg(QStringLiteral("There is no video image to save."), TMsgDlgType::mtError, mbOK);
    reject();
}

// The table is indexed by the grabber's current rotation value, so its order must follow the order
// of the rotation enumeration. After the restart the angle is read back and, for a network camera,
// written to the camera table at once.
void TfrmVideoFrameCapture::actRotateRightExecute()
{
    static const TCvVideoRotation next[] = {rt_90_deg, rt_180_deg, rt_270_deg, rt_0_deg};
    m_grabber->SetRotation(next[m_grabber->Rotation()]);
    RestartPreview();
    m_actLive->setChecked(true);
    ReadRotation();
    if (m_config->IsIpCamera())
        StoreCameraRotation();
}

// Same steps as rotating right, with the table turned the other way.
void TfrmVideoFrameCapture::actRotateLeftExecute()
{
    static const TCvVideoRotation next[] = {rt_270_deg, rt_0_deg, rt_90_deg, rt_180_deg};
    m_grabber->SetRotation(next[m_grabber->Rotation()]);
    RestartPreview();
    m_actLive->setChecked(true);
    ReadRotation();
    if (m_config->IsIpCamera())
        StoreCameraRotation();
}

void TfrmVideoFrameCapture::actVideoCardInfoExecute()
{
    TCvPrompts::Instance().ShowMessage(m_config->IsIpCamera() ? QStringLiteral("IP Camera: ") + m_config->DeviceName()
                                                              : m_grabber->VideoDeviceName());
}

// The Ctrl+V shortcut can reach this while a frozen frame has disabled the menu, hence the check.
// The grabber's selections are saved first because VideoDeviceChanged can switch the grabber's
// device while the dialog is open; Cancel puts them back.
void TfrmVideoFrameCapture::actVideoConfigurationExecute()
{
    if (!m_configMenu->isEnabled())
        return;
    RefreshVideoDevices();
    m_grabber->StopPreview();
    const int device = m_grabber->VideoDevice();
    const int input = m_grabber->VideoInput();
    const int size = m_grabber->VideoSize();
    const int subtype = m_grabber->VideoSubtype();
    // A connected name selects that device with the dialog's input, size and subtype and the
    // rotation from the storage; any other name is set up as a network camera.
    if (m_config->exec() == QDialog::Accepted) {
        const QString name = m_config->DeviceName();
        if (TCvIPCameraSettings::TokenInDelimString(ConnectedVideoDevices(), name)) {
            m_grabber->SetVideoSource(vs_VideoCaptureDevice);
            m_grabber->SetVideoDevice(m_grabber->VideoDeviceIndex(name));
            m_grabber->SetVideoInput(m_config->VideoInput());
            m_grabber->SetVideoSize(m_config->VideoSize());
            m_grabber->SetVideoSubtype(m_config->VideoSubtype());
            if (m_settingsStorage)
                m_rotationAngle = m_settingsStorage->RotationAngle;
            ApplyRotation();
        } else {
            SetupIPCamera();
        }
    } else {
        m_grabber->SetVideoDevice(device);
        m_grabber->SetVideoInput(input);
        m_grabber->SetVideoSize(size);
        m_grabber->SetVideoSubtype(subtype);
    }
    StartPreview();
    CheckCameraState();
}
