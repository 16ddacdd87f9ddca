#pragma once

#include <functional>
#include <QDialog>
#include <QFont>

// The base of the program's windows: every window takes the system's message font, kept between
// 8 and 9 points, and the controls that used the window's old font follow it, keeping their size
// difference. A change of the system's fonts reaches windows that are open.
//
// A derived form builds its controls and then calls AfterConstruction(), which applies the font
// and runs the form's FormCreate().
class TOrvThemeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TOrvThemeForm(QWidget* parent = nullptr);

    // The system message font, before clamping; tests put a provider of their own in its place.
    static QFont SystemMessageFont();
    static void SetSystemMessageFontProvider(std::function<QFont()> provider); // empty: the real one
    static QFont ClampedFont(QFont font);

    virtual void ApplySystemFont();
    virtual void CarryFontToChildren(QWidget* parent, const QFont& oldFont, const QFont& newFont);

protected:
    void AfterConstruction();
    virtual void FormCreate() {}
    // Runs once, when the form is first shown.
    virtual void FirstShow() {}
    // Places the form over the middle of its owner's window.
    void CentreOnOwner();
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // The size rule for one font that followed the old form font.
    static QFont FollowFont(const QFont& font, const QFont& oldFont, const QFont& newFont, bool* changed);

private:
    bool m_applyingFont = false;
    bool m_shown = false;
};

// Windows shown before the main window exists (splash, login) keep a task-bar button of their own.
class TOrvStartupForm : public TOrvThemeForm
{
    Q_OBJECT
public:
    explicit TOrvStartupForm(QWidget* parent = nullptr);
};
