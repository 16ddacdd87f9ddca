/*
 * Implements a fixed-size, always-on-top legend whose owner appends one colour row at a time with
 * AddItem, each addition resizing the window from the row count. The destructor clears
 * frmColorLegend only when it names the form being destroyed.
 */
#include "fmColorLegend.h"

#include "ui_fmColorLegend.h"

#include <QVBoxLayout>

TfrmColorLegend* frmColorLegend = nullptr;

namespace {
// White space below the last row.
constexpr int LegendBottomMargin = 8;
} // namespace

TfrmColorLegend::TfrmColorLegend(QWidget* parent) : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmColorLegend>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QPalette palette = ui->pnlLegend->palette();
    palette.setColor(QPalette::Window, Qt::white);
    ui->pnlLegend->setPalette(palette);
    // Fixed at its designed size until rows arrive; AddItem sets a new fixed size each time.
    setFixedSize(size());
    connect(ui->btnClose, &QPushButton::clicked, this, &TfrmColorLegend::btnCloseClick);
    AfterConstruction();
}

TfrmColorLegend::~TfrmColorLegend()
{
    // Destroying some other instance leaves the global alone.
    if (frmColorLegend == this)
        frmColorLegend = nullptr;
}

void TfrmColorLegend::FormCreate()
{
    iItemCount = 0;
}

TCvLegendPanel* TfrmColorLegend::AddItem(const QString& description, const QColor& color,
                                         TCvLegendPanel::TFontStyles fontStyle)
{
    auto* row = new TCvLegendPanel(this, description, color, fontStyle);
    ++iItemCount;
    auto* rows = static_cast<QVBoxLayout*>(ui->pnlLegend->layout());
    // Above the spacer that keeps the rows at the top.
    rows->insertWidget(rows->count() - 1, row);
    row->show();

    // Height is the button panel plus one RowHeight per row plus the margin; e.g. a 40-pixel panel
    // and 3 rows of 20 give 40 + 60 + 8 = 108.
    const int clientHeight = ui->pnlButtons->height() + TCvLegendPanel::RowHeight * iItemCount + LegendBottomMargin;
    // Width never shrinks: it grows only when the new row's description is wider than the window.
    const int clientWidth = qMax(width(), row->ItemDescriptionWidth());
    setFixedSize(clientWidth, clientHeight);
    return row;
}

void TfrmColorLegend::btnCloseClick()
{
    close();
}
