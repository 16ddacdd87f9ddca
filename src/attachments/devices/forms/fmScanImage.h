#pragma once

#include "CvScanner.h"
#include "utThemeSupport.h"

#include <functional>
#include <memory>
#include <QImage>

class QMenu;
class QPrinter;

namespace Ui {
class TfrmScanImage;
}

// Acquires one page from a scanner, shows it, copies, prints or clears it, and hands it back as
// a JPEG image when the user saves. The scanner is looked for, opened and read without holding
// up the window; progress shows below the picture.
class TfrmScanImage : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmScanImage.html")
public:
    // Takes the scanning component; without one, the scanners of this computer are used.
    explicit TfrmScanImage(QWidget* parent = nullptr, std::unique_ptr<TCvScanner> scanner = {});
    ~TfrmScanImage() override;

    // The picture as JPEG file bytes, made anew at each call; empty without a picture.
    QByteArray JPEGImage() const;
    QImage Picture() const;
    int SelectedSource() const { return FSelectedSource; }
    bool Busy() const { return m_state != Idle; }
    QMenu* pmScanningOptions() const { return m_scanningOptions; }
    TCvScanner* Twain() const { return FTwain.get(); }

    // The windows the scanner's side shows, put in place of by tests: the source list (returns
    // the chosen index or -1), the source's settings before a scan (false on Cancel) and the
    // printer selection (false on Cancel). Empty: the program's own dialogs.
    using TSourcePicker = std::function<int(QWidget* parent, const QList<TCvScanSource>& sources, int current)>;
    using TSourceUserInterface = std::function<bool(QWidget* parent, QList<TCvScanOption>& settings)>;
    using TPrinterSetup = std::function<bool(QWidget* parent, QPrinter& printer)>;
    static void SetSourcePicker(TSourcePicker picker);
    static void SetSourceUserInterface(TSourceUserInterface userInterface);
    static void SetPrinterSetup(TPrinterSetup setup);

public slots:
    void actSelectScannerExecute();
    void actScanImageExecute();
    void actPrintImagePortraitExecute() { PrintImage(false); }
    void actPrintImageLandscapeExecute() { PrintImage(true); }
    void actCenterExecute();
    void actBestFitExecute();
    void actCopyPictureToClipboardExecute();
    void actClearImageExecute();
    void actSaveImageExecute();
    void actCancelExecute();
    void btnStopScanClick();

protected:
    void FormCreate() override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    enum TState
    {
        Idle,
        FindingSources,
        LoadingSource,
        Acquiring
    };
    enum TAfterSources
    {
        Nothing,
        PickSource,
        PickSourceThenScan
    };

    // False, after saying so, when the scanning library is missing.
    bool LibraryLoaded();
    void FindSources(TAfterSources next);
    void UpdateCaption();
    void UpdateActions();
    void SetState(TState state, const QString& text = QString());
    void LoadSelectedSource();
    void PrintImage(bool landscape);

    void TwainSourcesFound();
    void TwainSourceLoaded(bool loaded, const QList<TCvScanOption>& settings);
    void TwainAcquire(const QImage& page);
    void TwainAcquireFailed(const QString& message, bool cancelled);

    std::unique_ptr<Ui::TfrmScanImage> ui;
    QMenu* m_scanningOptions = nullptr;
    std::unique_ptr<TCvScanner> FTwain; // the scanning component
    int FSelectedSource = 0;
    TState m_state = Idle;
    TAfterSources m_afterSources = Nothing;
};
