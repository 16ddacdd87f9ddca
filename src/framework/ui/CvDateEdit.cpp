/*
 * Holds a date, or a date and time, as text in a line edit and parses it only when it is taken.
 * That happens on leaving the field, on Enter, through Commit or CommitAll, or after a calendar
 * pick. TakeText parses the text and either refuses it with a message, keeping the focus in the
 * field, or stores it in m_value and signals when it changed. SetDate and SetDateTime store and
 * show a value without signals. Parsing follows the order and separator of the regional short date
 * format. The calendar is a popup made afresh each time, deleted when closed and tracked through a
 * QPointer.
 */
#include "CvDateEdit.h"

#include "CvClock.h"
#include "CvLeavingClick.h"
#include "CvPrompts.h"
#include "CvRegionalSettings.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>

#include <utility>

namespace {
// The separator of the short date format: its first character that is no date letter.
QChar DateSeparator(const QString& format)
{
    // "M/d/yyyy" gives '/' and "dd.MM.yyyy" gives '.'; a format made only of date letters falls
    // back to '/'.
    for (const QChar c : format) {
        if (c != QLatin1Char('d') && c != QLatin1Char('M') && c != QLatin1Char('y'))
            return c;
    }
    return QLatin1Char('/');
}

// The order of day, month and year in the short date format, as the letters d, M and y.
QString DateOrder(const QString& format)
{
    QString order;
    // "dd.MM.yyyy" gives "dMy". A format lacking one of the three letters falls back to month,
    // day, year.
    for (const QChar c : format) {
        if ((c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) && !order.contains(c))
            order.append(c);
    }
    return order.size() == 3 ? order : QStringLiteral("Mdy");
}
} // namespace

TCvDateEdit::TCvDateEdit(QWidget* parent) : TCvDateEdit(DateOnly, parent) {}

TCvDateEdit::TCvDateEdit(TMode mode, QWidget* parent) : QLineEdit(parent), m_mode(mode)
{
    // The separator is escaped because it goes inside a character class in the pattern.
    const QString separator =
        QRegularExpression::escape(DateSeparator(TCvRegionalSettings::Instance().ShortDateFormat));
    // Digits and the separators only; whether they make a date is settled on leaving.
    const QString allowed = mode == DateOnly ? QStringLiteral("[0-9%1 ]{0,12}").arg(separator)
                                             : QStringLiteral("[0-9%1 :AaPpMm]{0,26}").arg(separator);
    setValidator(new QRegularExpressionValidator(QRegularExpression(allowed), this));
    // The button opens the same calendar as F4 and Alt+Down.
    m_calendarAction = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    m_calendarAction->setObjectName(QStringLiteral("actCalendar"));
    m_calendarAction->setToolTip(QStringLiteral("Calendar (F4)"));
    connect(m_calendarAction, &QAction::triggered, this, &TCvDateEdit::ShowCalendar);
    const QString widest = mode == DateOnly ? QStringLiteral("00/00/00000") : QStringLiteral("00/00/0000 00:00:00 AMM");
    setMinimumWidth(fontMetrics().horizontalAdvance(widest) + 36);
}

QDate TCvDateEdit::ParseTypedDate(const QString& text)
{
    const QString format = TCvRegionalSettings::Instance().ShortDateFormat;
    const QString separator = QRegularExpression::escape(DateSeparator(format));
    const QString order = DateOrder(format);
    QStringList parts;
    for (const QChar part : order)
        parts << (part == QLatin1Char('y') ? QStringLiteral("(\\d{4})") : QStringLiteral("(\\d{1,2})"));
    // With "M/d/yyyy" this builds ^(\d{1,2})/(\d{1,2})/(\d{4})$, so "1/5/2027" matches but a
    // two-digit year does not.
    const QRegularExpression pattern(QStringLiteral("^") + parts.join(separator) + QStringLiteral("$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return QDate();
    int day = 0;
    int month = 0;
    int year = 0;
    for (int i = 0; i < 3; ++i) {
        const int value = match.captured(i + 1).toInt();
        (order.at(i) == QLatin1Char('d') ? day : order.at(i) == QLatin1Char('M') ? month : year) = value;
    }
    return QDate(year, month, day); // invalid for 2/31 or 13/1
}

QDateTime TCvDateEdit::ParseTypedDateTime(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    // The date is the text before the first blank; with no blank the value is that date at
    // midnight.
    const QDate date = ParseTypedDate(blank < 0 ? trimmed : trimmed.left(blank));
    if (!date.isValid())
        return QDateTime();
    if (blank < 0)
        return QDateTime(date, QTime(0, 0));
    // Seconds and the AM or PM marker are optional, and the M after A or P may be left out.
    static const QRegularExpression timePattern(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*(?:([AP])M?)?$"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = timePattern.match(trimmed.mid(blank + 1).trimmed());
    if (!match.hasMatch())
        return QDateTime();
    int hour = match.captured(1).toInt();
    const QString half = match.captured(4).toUpper();
    if (!half.isEmpty()) {
        // With a marker only hours 1 to 12 are taken, so "13:00 PM" is refused while "13:00"
        // passes as 24-hour time.
        if (hour < 1 || hour > 12)
            return QDateTime();
        // 12 AM gives 0, 12 PM gives 12, and 3 PM gives 15.
        hour = hour % 12 + (half == QLatin1String("P") ? 12 : 0);
    }
    // Missing seconds capture as empty, which gives 0. QTime is invalid for minutes or seconds of
    // 60 and over, or for hour 24 and over.
    const QTime time(hour, match.captured(2).toInt(), match.captured(3).toInt());
    return time.isValid() ? QDateTime(date, time) : QDateTime();
}

QDateTime TCvDateEdit::Parse(const QString& text) const
{
    if (m_mode == DateAndTime)
        return ParseTypedDateTime(text);
    const QDate date = ParseTypedDate(text);
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

QString TCvDateEdit::Format(const QDateTime& value) const
{
    const TCvRegionalSettings& regional = TCvRegionalSettings::Instance();
    return m_mode == DateAndTime ? regional.FormatDateTime(value) : regional.FormatDate(value.date());
}

QString TCvDateEdit::TypedFormat() const
{
    const TCvRegionalSettings& regional = TCvRegionalSettings::Instance();
    return m_mode == DateAndTime ? regional.DateTimeFormat() : regional.ShortDateFormat;
}

void TCvDateEdit::SetDate(const QDate& date)
{
    SetDateTime(date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime());
}

void TCvDateEdit::SetDateTime(const QDateTime& dateTime)
{
    // A date-only field keeps midnight, so the comparison in TakeText compares only the dates.
    m_value = !dateTime.isValid()  ? QDateTime()
              : m_mode == DateOnly ? QDateTime(dateTime.date(), QTime(0, 0))
                                   : dateTime;
    setText(Format(m_value));
}

bool TCvDateEdit::Commit()
{
    // A Commit not caused by leaving the field has no click to swallow.
    return TakeText(false);
}

bool TCvDateEdit::CommitAll(const QWidget* window)
{
    // Fields are taken in child order, and the first refusal stops the rest from being taken.
    // Disabled and read-only fields are skipped.
    const QList<TCvDateEdit*> dates = window->findChildren<TCvDateEdit*>();
    for (TCvDateEdit* date : dates) {
        if (date->isEnabled() && !date->isReadOnly() && !date->Commit())
            return false;
    }
    return true;
}

bool TCvDateEdit::TakeText(bool swallowClick)
{
    const QString typed = text().trimmed();
    const QString what = m_mode == DateAndTime ? QStringLiteral("date and time") : QStringLiteral("date");
    QDateTime value;
    // A blank field, where blanks are allowed, takes the invalid QDateTime, which is the null
    // date.
    if (!typed.isEmpty()) {
        value = Parse(typed);
        if (!value.isValid()) {
            const QDateTime now = TCvClock::Instance().Now();
            // The example shows today in the field's own format, with the current time for a
            // date-and-time field.
            Refuse(QStringLiteral("'%1' is not a valid %2.\r\nType the %2 as %3, for example %4.")
                       .arg(typed, what, TypedFormat(),
                            Format(m_mode == DateAndTime ? now : QDateTime(now.date(), QTime(0, 0)))),
                   swallowClick);
            return false;
        }
    } else if (!m_allowBlank) {
        Refuse(QStringLiteral("A %1 is needed here.\r\nType the %1 as %2.").arg(what, TypedFormat()), swallowClick);
        return false;
    }
    // Compared before SetDateTime overwrites m_value. The text is formatted again even when
    // unchanged, so "1/5/2027" shows as the regional format writes it.
    const bool changed = value != m_value;
    SetDateTime(value);
    if (changed) {
        emit DateChanged(m_value.date());
        emit DateTimeChanged(m_value);
    }
    return true;
}

void TCvDateEdit::Refuse(const QString& message, bool swallowClick)
{
    // While the message box holds the focus, focusOutEvent sees m_refusing and does not take the
    // text and refuse it a second time.
    m_refusing = true;
    TCvPrompts::Instance().MessageDlg(message, TMsgDlgType::mtError, mbOK);
    setFocus(Qt::OtherFocusReason);
    m_refusing = false;
    // A click that took the focus away is not carried out: the clerk mends the date first.
    if (swallowClick)
        SwallowLeavingClick();
}

void TCvDateEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // The press that brings the focus places the cursor after this; its release selects.
    m_selectOnRelease = event->reason() == Qt::MouseFocusReason;
}

void TCvDateEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    // A part the clerk selected by dragging stays selected.
    if (std::exchange(m_selectOnRelease, false) && !hasSelectedText())
        selectAll();
}

void TCvDateEdit::focusOutEvent(QFocusEvent* event)
{
    // Cleared so that a press on another widget cannot leave a selection pending for the next
    // visit.
    m_selectOnRelease = false;
    QLineEdit::focusOutEvent(event);
    // The calendar, a message box or another window taking the focus is no leaving of the field.
    if (m_refusing || (m_calendar && m_calendar->isVisible()) || event->reason() == Qt::PopupFocusReason ||
        event->reason() == Qt::ActiveWindowFocusReason || !isVisible() || !window()->isVisible())
        return;
    // Only leaving by the mouse has a click to swallow when the text is refused; leaving by Tab
    // has none.
    TakeText(event->reason() == Qt::MouseFocusReason);
}

void TCvDateEdit::keyPressEvent(QKeyEvent* event)
{
    // F4 or Alt+Down opens the calendar, and the key goes no further.
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    if (event->key() == Qt::Key_F4 || altDown) {
        ShowCalendar();
        event->accept();
        return;
    }
    // A valid date is committed, and Enter then goes on to the line edit's own handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !Commit()) {
        // Enter does not go on to a dialog's default button with a date that is none.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

QCalendarWidget* TCvDateEdit::Calendar() const
{
    return m_calendar;
}

void TCvDateEdit::ShowCalendar()
{
    // One calendar at a time, and none for a field the clerk cannot change.
    if ((m_calendar && m_calendar->isVisible()) || isReadOnly() || !isEnabled())
        return;
    auto* calendar = new QCalendarWidget(this);
    calendar->setObjectName(QStringLiteral("Calendar"));
    calendar->setWindowFlags(Qt::Popup);
    // Closing deletes the calendar, and m_calendar then turns null on its own.
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(true);
    // The calendar opens on the typed date, else on the date last taken, else on today.
    const QDate typed = Parse(text()).date();
    calendar->setSelectedDate(typed.isValid()     ? typed
                              : m_value.isValid() ? m_value.date()
                                                  : TCvClock::Instance().Today());
    // clicked covers a single click, and activated covers Enter and a double click.
    connect(calendar, &QCalendarWidget::clicked, this, &TCvDateEdit::Pick);
    connect(calendar, &QCalendarWidget::activated, this, &TCvDateEdit::Pick);
    m_calendar = calendar;
    calendar->adjustSize();
    QPoint where = mapToGlobal(QPoint(0, height()));
    if (const QScreen* shown = screen()) {
        const QRect area = shown->availableGeometry();
        // When there is no room below the field, the calendar opens above it instead.
        if (where.y() + calendar->height() > area.bottom())
            where.setY(mapToGlobal(QPoint(0, 0)).y() - calendar->height());
        where.setX(std::clamp(where.x(), area.left(), std::max(area.left(), area.right() - calendar->width())));
    }
    calendar->move(where);
    calendar->show();
    // PopupFocusReason on this move, and on the return in Pick, keeps focusOutEvent from taking
    // the text.
    calendar->setFocus(Qt::PopupFocusReason);
}

void TCvDateEdit::Pick(const QDate& date)
{
    if (m_calendar)
        m_calendar->close();
    // A picked day keeps the time of day typed or shown.
    const QDateTime typed = Parse(text());
    // For example, "1/5/2027 3:00 PM" typed and the 9th picked gives 1/9/2027 3:00 PM; with
    // nothing valid the time is midnight.
    const QTime time = typed.isValid() ? typed.time() : m_value.isValid() ? m_value.time() : QTime(0, 0);
    setText(Format(QDateTime(date, time)));
    setFocus(Qt::PopupFocusReason);
    // The picked date is taken at once, with the signals as for a typed one.
    Commit();
}
