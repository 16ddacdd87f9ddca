#pragma once

#include <memory>
#include <QString>
#include <QWidget>

class TfrmPermitMain;
class TfrmViewPermit;

// The details form on a permit as the main window opens it, shown (not modally): the program's
// modules and main window are made for the user the first time, and freed with the fixture.
class TDetailsFormFixture
{
public:
    TDetailsFormFixture();
    ~TDetailsFormFixture();
    TDetailsFormFixture(const TDetailsFormFixture&) = delete;
    TDetailsFormFixture& operator=(const TDetailsFormFixture&) = delete;

    // The modules and main window for the user, unless made already.
    void Start(const QString& user);
    // The form shown on permitNo, nothing waited for.
    void Show(const QString& user, const QString& permitNo);
    // The form shown and active; an editable permit's status list, dropped down when it opens, is
    // closed again unless keepStatusList.
    void Open(const QString& user, const QString& permitNo, bool keepStatusList = false);
    void CloseAndReopen(const QString& user, const QString& permitNo);
    // Frees the form (closed or not).
    void Release();

    TfrmPermitMain* Main() const { return m_main.get(); }
    TfrmViewPermit* Form() const { return m_form.get(); }

    // A control of the form (or of in) by object name; the test stops when there is none.
    template <class T> T* Child(const char* name, QWidget* in = nullptr) const
    {
        T* widget = (in ? in : static_cast<QWidget*>(FormWidget()))->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }

private:
    QWidget* FormWidget() const;

    std::unique_ptr<TfrmPermitMain> m_main;
    std::unique_ptr<TfrmViewPermit> m_form;
};
