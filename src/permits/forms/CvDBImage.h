#pragma once

#include "CvDataSet.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QString>

// A picture stored in a blob field of a data set's current row, shown scaled to the control. The
// control follows the row; every change it makes (load, paste, clear) is posted at once. Pictures
// are stored as JPEG, or as PNG where no JPEG writer is installed.
class TCvDBImage : public QLabel
{
    Q_OBJECT
public:
    explicit TCvDBImage(QWidget* parent = nullptr);

    void SetDataField(TCvDataSet* dataSet, const QString& fieldName);
    TCvDataSet* DataSet() const { return m_dataSet; }
    QString FieldName() const { return m_fieldName; }

    // A read-only control refuses every change with EDBEditError.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // The stored picture; null when the field is empty or holds no readable picture.
    QImage Picture() const;
    // Stores the picture (a null one clears the field) and posts the row. Raises the data set's
    // errors (a lock held elsewhere) with the row left as it was.
    void SetPicture(const QImage& picture);
    void ClearPicture() { SetPicture(QImage()); }

    // False when the file holds no picture; nothing is stored then.
    bool LoadFromFile(const QString& fileName);
    bool SaveToFile(const QString& fileName) const;
    void CopyToClipboard() const;
    // False when the clipboard holds no picture.
    bool PasteFromClipboard();

    // The control's own file dialogs; they return false when the user cancels.
    bool LoadPicture();
    bool SavePicture();
    // A file dialog for opening a picture, with a title and a starting folder; empty when cancelled.
    static QString ChoosePictureFile(const QString& title, const QString& directory);

    // A picture in the stored form.
    static QByteArray Encode(const QImage& picture);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowField();

    QPointer<TCvDataSet> m_dataSet;
    QString m_fieldName;
    bool m_readOnly = true;
};
