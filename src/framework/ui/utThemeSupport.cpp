/*
 * Gives every program window the system message font, clamped, and moves along with it the child
 * controls that copied the old form font. AfterConstruction applies the font before FormCreate
 * runs. event() applies it again when the application's fonts change, and showEvent fires
 * FirstShow once per form. A provider set through SetSystemMessageFontProvider replaces the system
 * lookup for all forms.
 */
#include "utThemeSupport.h"

#include <QApplication>
#include <QEvent>
#include <QTextEdit>

namespace {
std::function<QFont()> fontProvider;
}

TOrvThemeForm::TOrvThemeForm(QWidget* parent) : QDialog(parent) {}

QFont TOrvThemeForm::SystemMessageFont()
{
    if (fontProvider)
        return fontProvider();
    return QApplication::font("QMessageBox");
}

void TOrvThemeForm::SetSystemMessageFontProvider(std::function<QFont()> provider)
{
    fontProvider = std::move(provider);
}

QFont TOrvThemeForm::ClampedFont(QFont font)
{
    // Example: a 12-point font becomes 9, a 7-point one becomes 8, and 8.5 stays as it is.
    if (font.pointSizeF() > 9)
        font.setPointSizeF(9);
    else if (font.pointSizeF() < 8)
        font.setPointSizeF(8);
    return font;
}

void TOrvThemeForm::AfterConstruction()
{
    ApplySystemFont();
    FormCreate();
}

void TOrvThemeForm::ApplySystemFont()
{
    // Keeps event() from starting another application while this one is running.
    m_applyingFont = true;
    const QFont oldFont = font();
    const QFont newFont = ClampedFont(SystemMessageFont());
    // Followers first: once the form's font changes, a child's inherited face would already be the new one.
    CarryFontToChildren(this, oldFont, newFont);
    setFont(newFont);
    m_applyingFont = false;
}

QFont TOrvThemeForm::FollowFont(const QFont& font, const QFont& oldFont, const QFont& newFont, bool* changed)
{
    *changed = font.family().compare(oldFont.family(), Qt::CaseInsensitive) == 0;
    if (!*changed)
        return font;
    QFont followed = font;
    followed.setFamily(newFont.family());
    // The size offset is kept: a 10-point control under an 8-point form becomes 11 points when the
    // form moves to 9.
    followed.setPointSizeF(newFont.pointSizeF() + (font.pointSizeF() - oldFont.pointSizeF()));
    return followed;
}

void TOrvThemeForm::CarryFontToChildren(QWidget* parent, const QFont& oldFont, const QFont& newFont)
{
    const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        // A control without a font of its own follows its parent anyway; rich edits keep theirs.
        if (child->testAttribute(Qt::WA_SetFont) && !qobject_cast<QTextEdit*>(child)) {
            bool changed = false;
            const QFont followed = FollowFont(child->font(), oldFont, newFont, &changed);
            if (changed)
                child->setFont(followed);
        }
        // The recursion goes below every child, skipped ones included, so deeper controls are
        // still reached.
        CarryFontToChildren(child, oldFont, newFont);
    }
}

bool TOrvThemeForm::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    // The base class handles the event first; the font is then applied again so the form follows
    // the new system font.
    if (event->type() == QEvent::ApplicationFontChange && !m_applyingFont)
        ApplySystemFont();
    return handled;
}

void TOrvThemeForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FirstShow();
}

void TOrvThemeForm::CentreOnOwner()
{
    if (QWidget* owner = parentWidget())
        move(owner->window()->geometry().center() - rect().center());
}

TOrvStartupForm::TOrvStartupForm(QWidget* parent) : TOrvThemeForm(parent)
{
    setWindowFlag(Qt::Tool, false);
    setWindowFlag(Qt::Window, true);
}
