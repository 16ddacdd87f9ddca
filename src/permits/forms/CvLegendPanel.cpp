/*
 * Builds one legend row as a fixed-height frame holding a coloured square and a plain-text label
 * beside it. The constructor places both children and then runs the three setters, which keep the
 * stored values and the shown children in step. The label resizes itself when its text, its style
 * or its inherited font changes, so ItemDescriptionWidth measures the current text.
 */
#include "CvLegendPanel.h"

#include <QEvent>
#include <QLabel>

TCvLegendPanel::TCvLegendPanel(QWidget* owner, const QString& description, const QColor& color, TFontStyles fontStyle)
    : QFrame(owner), shpColorBox(new QFrame(this)), lblDescription(new QLabel(this))
{
    setFixedHeight(RowHeight);
    setFrameShape(QFrame::NoFrame);

    shpColorBox->setObjectName(QStringLiteral("shpColorBox"));
    shpColorBox->setFrameShape(QFrame::Box);
    shpColorBox->setAutoFillBackground(true);
    // A 16-pixel square placed 8 pixels from the top sits centred in the 32-pixel row.
    shpColorBox->setGeometry(16, 8, 16, 16);

    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    // A description is shown as written: no rich text, no accelerator characters.
    lblDescription->setTextFormat(Qt::PlainText);
    lblDescription->move(39, 9);
    // The label follows the row's font, which changes when the row is placed in its window.
    lblDescription->installEventFilter(this);

    SetItemColor(color);
    SetItemDescription(description);
    SetItemFontStyle(fontStyle);
}

void TCvLegendPanel::SetItemColor(const QColor& color)
{
    m_itemColor = color;
    shpColorBox->setVisible(color.isValid());
    QPalette palette = shpColorBox->palette();
    palette.setColor(QPalette::Window, color);
    // Window fills the square through auto-fill, and WindowText draws its box frame.
    palette.setColor(QPalette::WindowText, Qt::black);
    shpColorBox->setPalette(palette);
}

void TCvLegendPanel::SetItemDescription(const QString& description)
{
    m_itemDescription = description;
    lblDescription->setText(description);
    lblDescription->adjustSize();
}

void TCvLegendPanel::SetItemFontStyle(TFontStyles fontStyle)
{
    m_itemFontStyle = fontStyle;
    // Only the style is set, so face and size keep following the window.
    QFont styled;
    styled.setBold(fontStyle.testFlag(fsBold));
    styled.setItalic(fontStyle.testFlag(fsItalic));
    styled.setUnderline(fontStyle.testFlag(fsUnderline));
    styled.setStrikeOut(fontStyle.testFlag(fsStrikeOut));
    lblDescription->setFont(styled);
    lblDescription->adjustSize();
}

int TCvLegendPanel::ItemDescriptionWidth() const
{
    // With the label at x = 39 and 100 pixels wide, the width is 39 + 100 + 39 = 178.
    return lblDescription->x() + lblDescription->width() + lblDescription->x();
}

bool TCvLegendPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblDescription && event->type() == QEvent::FontChange)
        lblDescription->adjustSize();
    return QFrame::eventFilter(watched, event);
}
