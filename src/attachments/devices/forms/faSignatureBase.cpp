/*
 * Builds the frame that every signature pad shares: it sets up the form, draws its own status
 * glyphs, and keeps Edit, Accept and Clear in step with the signature status. A pad frame fills
 * BMPStream, supplies the binding text through the two abstract getters and overrides the button
 * slots; those slots are connected through member pointers, so a click runs the override.
 * Selection flows from the application's focusChanged signal to OnEnter, and then FrameEnter tells
 * the host through UpdateSelected. Each status or connection change emits SignatureChanged.
 */
#include "faSignatureBase.h"

#include "CvExceptions.h"
#include "ui_faSignatureBase.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

// Indexed by the status glyph, so the order must match glAccepted, glNotAccepted and glEditing,
// which are 0, 1 and 2. SetSignatureStatus never picks a higher index.
const QString kStatusTexts[] = {QStringLiteral("Accepted"), QStringLiteral("Not Accepted"), QStringLiteral("Editing")};

} // namespace

TfraSignatureBase::TfraSignatureBase(QWidget* owner, qint16 comPort)
    : QWidget(owner), ui(std::make_unique<Ui::TfraSignatureBase>())
{
    // Any Exception raised while setting up the form is rethrown with a message for the user
    // placed before its own text.
    try {
        ui->setupUi(this);
        setFocusPolicy(Qt::StrongFocus);
        QPalette border = ui->RzBorderSelected->palette();
        border.setColor(QPalette::WindowText, Qt::black);
        ui->RzBorderSelected->setPalette(border);
        BMPStream.open(QIODevice::ReadWrite);
        SetCaptureLabelCaption(QString());
        SetFrameSelected(false);
        fComPort = comPort;
        SetSignaturePadActive(false);
        SetSignatureStatus(mtNotAccepted);
        // The default enter handler. A host may replace it, and FocusChanged calls whatever is
        // stored here.
        OnEnter = [this] { FrameEnter(); };
        connect(ui->btnEdit, &QPushButton::clicked, this, &TfraSignatureBase::btnEditClick);
        connect(ui->btnAccept, &QPushButton::clicked, this, &TfraSignatureBase::btnAcceptClick);
        connect(ui->btnClear, &QPushButton::clicked, this, &TfraSignatureBase::btnClearClick);
        connect(qApp, &QApplication::focusChanged, this, &TfraSignatureBase::FocusChanged);
    } catch (const Exception& error) {
        throw Exception(QStringLiteral("There was an unknown error creating the signature.  Please \r\n"
                                       "contact your system administrator.  Error: ") +
                        error.Message());
    }
}

TfraSignatureBase::~TfraSignatureBase() = default;

QLabel* TfraSignatureBase::lblCaptureName() const
{
    return ui->lblCaptureName;
}
QPushButton* TfraSignatureBase::btnEdit() const
{
    return ui->btnEdit;
}
QPushButton* TfraSignatureBase::btnAccept() const
{
    return ui->btnAccept;
}
QPushButton* TfraSignatureBase::btnClear() const
{
    return ui->btnClear;
}
QWidget* TfraSignatureBase::pnlSignature() const
{
    return ui->pnlSignature;
}
QWidget* TfraSignatureBase::RzBorderSelected() const
{
    return ui->RzBorderSelected;
}
QHBoxLayout* TfraSignatureBase::ButtonLayout() const
{
    return ui->layButtons;
}
QLabel* TfraSignatureBase::lblConnectionStatus() const
{
    return ui->lblConnectionStatus;
}
QLabel* TfraSignatureBase::lblSignatureStatus() const
{
    return ui->lblSignatureStatus;
}

// Each status picture is drawn on a 16 by 16 transparent pixmap. An index outside TGlyph gives a
// blank pixmap.
QPixmap TfraSignatureBase::Glyph(int index)
{
    QPixmap glyph(16, 16);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case glAccepted: { // a green tick
        painter.setPen(QPen(QColor(0, 128, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick(QPointF(3, 8.5));
        tick.lineTo(6.5, 12);
        tick.lineTo(13, 4);
        painter.drawPath(tick);
        break;
    }
    case glNotAccepted: // a red cross
        painter.setPen(QPen(QColor(200, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(4, 4), QPointF(12, 12));
        painter.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case glEditing: // a pen writing
        painter.setPen(QPen(QColor(0, 0, 160), 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(12.5, 3), QPointF(5, 10.5));
        painter.setPen(QPen(Qt::black, 1.2));
        painter.drawLine(QPointF(2, 14), QPointF(14, 14));
        break;
    case glNotConnected: // a grey, open plug
    case glConnected: {  // a green, closed one
        const QColor colour = index == glConnected ? QColor(0, 150, 0) : QColor(128, 128, 128);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(2, 2, 12, 12));
        painter.setBrush(Qt::white);
        if (index == glNotConnected)
            painter.drawRect(QRectF(4.5, 7, 7, 2));
        else
            painter.drawEllipse(QRectF(6, 6, 4, 4));
        break;
    }
    default:
        break;
    }
    return glyph;
}

void TfraSignatureBase::SetFrameSelected(bool value)
{
    fFrameSelected = value;
    ui->RzBorderSelected->setLineWidth(value ? 5 : 1);
}

void TfraSignatureBase::SetSignatureStatus(TSignatureStatus status)
{
    fSignatureStatus = status;
    // All three buttons are disabled while the glyph and text change. The lines below then enable
    // the ones the new status allows.
    for (QPushButton* button : {ui->btnEdit, ui->btnAccept, ui->btnClear})
        button->setEnabled(false);
    fStatusGlyph = status == mtAccepted ? glAccepted : status == mtEditing ? glEditing : glNotAccepted;
    ui->imgSignatureStatus->setPixmap(Glyph(fStatusGlyph));
    ui->lblSignatureStatus->setText(kStatusTexts[fStatusGlyph]);
    // Edit is off only while editing, Accept is on only while editing, and Clear is off only at
    // Not Accepted. For example, mtAccepted leaves Edit and Clear on and Accept off.
    ui->btnEdit->setEnabled(status != mtEditing);
    ui->btnAccept->setEnabled(status == mtEditing);
    ui->btnClear->setEnabled(status != mtNotAccepted);
    emit SignatureChanged();
    // The change shows at once, before whatever the pad does next.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfraSignatureBase::SetCaptureLabelCaption(const QString& caption)
{
    fCaptureLabelCaption = caption;
    // Adds a leading space and a fixed suffix: the caption Witness shows as " Witness signature:".
    ui->lblCaptureName->setText(QLatin1Char(' ') + caption + QStringLiteral(" signature:"));
}

void TfraSignatureBase::SetSignaturePadActive(bool active)
{
    fSignaturePadActive = active;
    fConnectionGlyph = active ? glConnected : glNotConnected;
    ui->imgConnectionStatus->setPixmap(Glyph(fConnectionGlyph));
    ui->lblConnectionStatus->setText(active ? QStringLiteral("Connected") : QStringLiteral("Not Connected"));
    emit SignatureChanged();
}

bool TfraSignatureBase::HasFocus() const
{
    const QWidget* focused = QApplication::focusWidget();
    // A selected frame counts as focused even when the focus is elsewhere, for example in a
    // message box it raised.
    return fFrameSelected || (focused && (focused == this || isAncestorOf(focused)));
}

void TfraSignatureBase::FocusChanged(QWidget* old, QWidget* now)
{
    // Only a move of the focus inside the frame's own window enters or leaves it: a message box
    // coming and going, or the window being activated, does not.
    if (!now || now->window() != window())
        return;
    const bool within = now == this || isAncestorOf(now);
    // Entering needs three things: the focus is now inside, it was not inside at the last change,
    // and it came from a widget in the same window. A return from another window only updates
    // m_focusWithin.
    const bool entered = within && !m_focusWithin && old && old->window() == window();
    m_focusWithin = within;
    if (entered && OnEnter)
        OnEnter();
}

void TfraSignatureBase::FrameEnter()
{
    if (fFrameSelected)
        return;
    // The host hears of it before the frame shows itself selected, so the other frames can be
    // cleared first.
    if (UpdateSelected)
        UpdateSelected(this);
    SetFrameSelected(true);
}

void TfraSignatureBase::NotifyClickedFrame()
{
    // Only a click that arrives through a button's signal notifies the host. A direct call has no
    // QPushButton sender, and a selected frame has already told its host.
    if (!fFrameSelected && qobject_cast<QPushButton*>(sender()) && UpdateSelected)
        UpdateSelected(this);
}

void TfraSignatureBase::btnEditClick()
{
    SetSignatureStatus(mtEditing);
    NotifyClickedFrame();
}

void TfraSignatureBase::btnAcceptClick()
{
    SetSignatureStatus(mtAccepted);
    NotifyClickedFrame();
}

void TfraSignatureBase::btnClearClick()
{
    SetSignatureStatus(mtNotAccepted);
    NotifyClickedFrame();
}
