#pragma once

#include "utThemeSupport.h"

#include <memory>

namespace Ui {
class TfrmAbout;
}

// The program's names and version, the suite settings file in use and, on request, the versions
// of every module loaded into the process.
class TfrmAbout : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmAbout.html")
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

    QString Filename() const { return FFilename; }
    // Stores the full path, spelled as on disk.
    void SetFilename(const QString& fileName);

    int SortColumn() const { return iSortColumn; }
    bool SortDescending() const { return bSortDescending; }

    // A file's version as the version strings give it; "Value Not Available" when it has none.
    static QString FileVersionOf(const QString& fileName);

public slots:
    void btnFileVersionsClick();
    void btnVersionsOKClick();
    void lvFileVersionsColumnClick(int column);

protected:
    void FormCreate() override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormShow();
    void SortFileVersions();

    std::unique_ptr<Ui::TfrmAbout> ui;
    QString FFilename;
    int iSortColumn = 0;
    bool bSortDescending = false;
};

void ShowAbout();
