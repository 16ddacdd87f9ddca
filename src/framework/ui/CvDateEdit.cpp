#include "CvDateEdit.h"

#include "CvClock.h"
#include "CvPrompts.h"
#include "CvRegionalSettings.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace {
// The separator of the short date format: its first character that is no date letter.
QChar DateSeparator(const QString& format)
{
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
    for (const QChar c : format) {
        if ((c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) && !order.contains(c))
            order.append(c);
    }
    return order.size() == 3 ? order : QStringLiteral("Mdy");
}
} // namespace

TCvDateEdit::TCvDateEdit(QWidget* parent) : QLineEdit(parent)
{
    const QString separator =
        QRegularExpression::escape(DateSeparator(TCvRegionalSettings::Instance().ShortDateFormat));
    // Digits and the separator only; whether they make a date is settled on leaving.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9%1 ]{0,12}").arg(separator)), this));
    m_calendarAction = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    m_calendarAction->setObjectName(QStringLiteral("actCalendar"));
    m_calendarAction->setToolTip(QStringLiteral("Calendar (F4)"));
    connect(m_calendarAction, &QAction::triggered, this, &TCvDateEdit::ShowCalendar);
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 36);
}

QDate TCvDateEdit::ParseTypedDate(const QString& text)
{
    const QString format = TCvRegionalSettings::Instance().ShortDateFormat;
    const QString separator = QRegularExpression::escape(DateSeparator(format));
    const QString order = DateOrder(format);
    QStringList parts;
    for (const QChar part : order)
        parts << (part == QLatin1Char('y') ? QStringLiteral("(\\d{4})") : QStringLiteral("(\\d{1,2})"));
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

void TCvDateEdit::SetDate(const QDate& date)
{
    m_date = date.isValid() ? date : QDate();
    setText(TCvRegionalSettings::Instance().FormatDate(m_date));
}

bool TCvDateEdit::Commit()
{
    return TakeText(false);
}

bool TCvDateEdit::CommitAll(const QWidget* window)
{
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
    QDate date;
    if (!typed.isEmpty()) {
        date = ParseTypedDate(typed);
        if (!date.isValid()) {
            const TCvRegionalSettings& regional = TCvRegionalSettings::Instance();
            Refuse(
                QStringLiteral("'%1' is not a valid date.\r\nType the date as %2, for example %3.")
                    .arg(typed, regional.ShortDateFormat, regional.FormatDate(TCvClock::Instance().Today())),
                swallowClick);
            return false;
        }
    } else if (!m_allowBlank) {
        Refuse(QStringLiteral("A date is needed here.\r\nType the date as %1.")
                   .arg(TCvRegionalSettings::Instance().ShortDateFormat),
               swallowClick);
        return false;
    }
    const bool changed = date != m_date;
    SetDate(date);
    if (changed)
        emit DateChanged(m_date);
    return true;
}

void TCvDateEdit::Refuse(const QString& message, bool swallowClick)
{
    m_refusing = true;
    // A click that took the focus away is not carried out: the clerk mends the date first.
    if (swallowClick) {
        qApp->installEventFilter(this);
        QTimer::singleShot(0, this, [this] { qApp->removeEventFilter(this); });
    }
    TCvPrompts::Instance().MessageDlg(message, TMsgDlgType::mtError, mbOK);
    setFocus(Qt::OtherFocusReason);
    m_refusing = false;
}

bool TCvDateEdit::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        qApp->removeEventFilter(this);
        return true;
    default:
        return QLineEdit::eventFilter(watched, event);
    }
}

void TCvDateEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The calendar, a message box or another window taking the focus is no leaving of the field.
    if (m_refusing || (m_calendar && m_calendar->isVisible()) || event->reason() == Qt::PopupFocusReason ||
        event->reason() == Qt::ActiveWindowFocusReason || !isVisible() || !window()->isVisible())
        return;
    TakeText(event->reason() == Qt::MouseFocusReason);
}

void TCvDateEdit::keyPressEvent(QKeyEvent* event)
{
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    if (event->key() == Qt::Key_F4 || altDown) {
        ShowCalendar();
        event->accept();
        return;
    }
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
    if ((m_calendar && m_calendar->isVisible()) || isReadOnly() || !isEnabled())
        return;
    auto* calendar = new QCalendarWidget(this);
    calendar->setObjectName(QStringLiteral("Calendar"));
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(true);
    const QDate typed = ParseTypedDate(text());
    calendar->setSelectedDate(typed.isValid()    ? typed
                              : m_date.isValid() ? m_date
                                                 : TCvClock::Instance().Today());
    connect(calendar, &QCalendarWidget::clicked, this, &TCvDateEdit::Pick);
    connect(calendar, &QCalendarWidget::activated, this, &TCvDateEdit::Pick);
    m_calendar = calendar;
    calendar->adjustSize();
    QPoint where = mapToGlobal(QPoint(0, height()));
    if (const QScreen* shown = screen()) {
        const QRect area = shown->availableGeometry();
        if (where.y() + calendar->height() > area.bottom())
            where.setY(mapToGlobal(QPoint(0, 0)).y() - calendar->height());
        where.setX(
            std::clamp(where.x(), area.left(), std::max(area.left(), area.right() - calendar->width())));
    }
    calendar->move(where);
    calendar->show();
    calendar->setFocus(Qt::PopupFocusReason);
}

void TCvDateEdit::Pick(const QDate& date)
{
    if (m_calendar)
        m_calendar->close();
    setText(TCvRegionalSettings::Instance().FormatDate(date));
    setFocus(Qt::PopupFocusReason);
    Commit();
}
