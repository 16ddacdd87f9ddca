/*
 * Shows and edits a picture kept as encoded bytes in one field of a data set's current row.
 * SetDataField connects the data set's reset, row, current-row and state signals to ShowField,
 * which also runs on each resize; ShowField reads the field through Picture and scales the result
 * into the label. Each change, whether from a file, the clipboard or ClearPicture, goes through
 * SetPicture, which encodes it with Encode, writes the field and posts at once. File dialogs come
 * from TCvPrompts, and failures the user should hear of are raised as EDBEditError.
 */
#include "CvDBImage.h"

#include "CvDataSet.h"
#include "CvExceptions.h"
#include "CvPrompts.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace {
const QString kPictureFilter = QStringLiteral("Pictures (*.jpg *.jpeg *.png *.bmp *.gif);;All files (*)");
} // namespace

TCvDBImage::TCvDBImage(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(80, 60);
}

void TCvDBImage::SetDataField(TCvDataSet* dataSet, const QString& fieldName)
{
    // Only this control's connections to the old data set are dropped, so after rebinding the
    // previous set's signals no longer redraw it.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    m_fieldName = fieldName;
    if (dataSet) {
        connect(dataSet, &TCvDataSet::RowsReset, this, &TCvDBImage::ShowField);
        connect(dataSet, &TCvDataSet::RowChanged, this, &TCvDBImage::ShowField);
        connect(dataSet, &TCvDataSet::CurrentChanged, this, &TCvDBImage::ShowField);
        connect(dataSet, &TCvDataSet::StateChanged, this, &TCvDBImage::ShowField);
    }
    ShowField();
}

QImage TCvDBImage::Picture() const
{
    // With no data set (the QPointer turns null when the set is destroyed), an inactive one or a
    // record number of zero, the picture is null, and ShowField shows an empty label.
    if (!m_dataSet || !m_dataSet->Active() || m_dataSet->RecNo() == 0)
        return QImage();
    const TField* field = m_dataSet->FindField(m_fieldName);
    if (!field || field->IsNull())
        return QImage();
    // Bytes that no image reader can decode also give a null image.
    return QImage::fromData(field->Value().toByteArray());
}

QByteArray TCvDBImage::Encode(const QImage& picture)
{
    // Looked up once per program run, so every later call keeps the same format choice.
    static const bool jpeg = QImageWriter::supportedImageFormats().contains("jpeg");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no transparency: flatten onto white rather than letting it turn black.
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    if (!picture.isNull()) {
        QPainter painter(&flat);
        painter.drawImage(0, 0, picture);
    }
    (jpeg ? flat : picture).save(&buffer, jpeg ? "JPG" : "PNG", jpeg ? 90 : -1);
    return bytes;
}

void TCvDBImage::SetPicture(const QImage& picture)
{
    // The control starts read-only, so SetReadOnly(false) must come before any change.
    if (m_readOnly)
        throw EDBEditError(QStringLiteral("The picture is read-only."));
    if (!m_dataSet)
        throw EDBEditError(QStringLiteral("The picture is not bound to a data set."));
    TField& field = m_dataSet->FieldByName(m_fieldName);
    // Remembered so that a failure undoes only what this call did: from browse the edit is
    // cancelled, while in an edit already open elsewhere only this field gets its old value back
    // and the other pending changes stay.
    const bool startedEdit = m_dataSet->State() == TDataSetState::dsBrowse;
    const QVariant previous = field.Value();
    m_dataSet->Edit();
    try {
        field.SetValue(picture.isNull() ? QVariant() : QVariant(Encode(picture)));
        m_dataSet->Post();
    } catch (const Exception&) {
        if (startedEdit)
            m_dataSet->Cancel();
        else
            field.SetValue(previous);
        throw;
    }
    ShowField();
}

bool TCvDBImage::LoadFromFile(const QString& fileName)
{
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull())
        return false;
    SetPicture(picture);
    return true;
}

bool TCvDBImage::SaveToFile(const QString& fileName) const
{
    const QImage picture = Picture();
    return !picture.isNull() && picture.save(fileName);
}

void TCvDBImage::CopyToClipboard() const
{
    const QImage picture = Picture();
    if (!picture.isNull())
        QGuiApplication::clipboard()->setImage(picture);
}

bool TCvDBImage::PasteFromClipboard()
{
    const QImage picture = QGuiApplication::clipboard()->image();
    if (picture.isNull())
        return false;
    SetPicture(picture);
    return true;
}

bool TCvDBImage::LoadPicture()
{
    const QString fileName = TCvPrompts::Instance().OpenFileName(QStringLiteral("Open"), QString(), kPictureFilter);
    if (fileName.isEmpty())
        return false;
    if (!LoadFromFile(fileName))
        throw EDBEditError(QStringLiteral("'%1' is not a picture.").arg(fileName));
    return true;
}

bool TCvDBImage::SavePicture()
{
    if (Picture().isNull())
        return false;
    const QString fileName = TCvPrompts::Instance().SaveFileName(QStringLiteral("Save As"), QString(), kPictureFilter);
    if (fileName.isEmpty())
        return false;
    if (!SaveToFile(fileName))
        throw EDBEditError(QStringLiteral("Cannot write '%1'.").arg(fileName));
    return true;
}

QString TCvDBImage::ChoosePictureFile(const QString& title, const QString& directory)
{
    return TCvPrompts::Instance().OpenFileName(title, directory, kPictureFilter);
}

void TCvDBImage::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    ShowField();
}

void TCvDBImage::ShowField()
{
    const QImage picture = Picture();
    if (picture.isNull()) {
        clear();
        return;
    }
    const QSize room = contentsRect().size();
    // Only larger pictures shrink, keeping their shape: 800x600 in a 200x100 area becomes 133x100;
    // smaller ones are shown at their own size.
    const QImage shown = picture.width() > room.width() || picture.height() > room.height()
                             ? picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : picture;
    setPixmap(QPixmap::fromImage(shown));
}
