#pragma once

#include <QColor>
#include <QFrame>

class QLabel;

// One row of a colour legend: a coloured square followed by its description. The row knows nothing
// of what the colours mean; its owner supplies texts and colours.
class TCvLegendPanel : public QFrame
{
    Q_OBJECT
public:
    enum TFontStyle
    {
        fsBold = 0x1,
        fsItalic = 0x2,
        fsUnderline = 0x4,
        fsStrikeOut = 0x8
    };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

    static constexpr int RowHeight = 32;

    TCvLegendPanel(QWidget* owner, const QString& description, const QColor& color, TFontStyles fontStyle = {});

    // An invalid colour stands for "no colour": the square is hidden and the text keeps its place.
    QColor ItemColor() const { return m_itemColor; }
    void SetItemColor(const QColor& color);
    QString ItemDescription() const { return m_itemDescription; }
    void SetItemDescription(const QString& description);
    TFontStyles ItemFontStyle() const { return m_itemFontStyle; }
    void SetItemFontStyle(TFontStyles fontStyle);
    // The text's width with its left margin repeated on the right.
    int ItemDescriptionWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFrame* shpColorBox;
    QLabel* lblDescription;
    QColor m_itemColor;
    QString m_itemDescription;
    TFontStyles m_itemFontStyle;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TCvLegendPanel::TFontStyles)
