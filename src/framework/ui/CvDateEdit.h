#pragma once

#include <QDate>
#include <QLineEdit>
#include <QPointer>

class QAction;
class QCalendarWidget;

// A date as clerks enter it: typed in the workstation's short date (1/5/2027, 01/05/2027), or
// picked from a calendar that opens on the field's date or on today. The text is taken when the
// clerk leaves the field or presses Enter; a text that is no date is refused with a message and
// stays, with the focus, to be mended. A blank field is a null date where blanks are allowed.
// Entering the field by a click or Tab selects the whole date, so that typing replaces it; a click
// in the field that has the focus places the cursor.
// A field for a moment takes the date followed by the long time (1/5/2027 3:00:00 PM); the time
// may go without seconds, or entirely for midnight.
class TCvDateEdit : public QLineEdit
{
    Q_OBJECT
public:
    enum TMode
    {
        DateOnly,
        DateAndTime
    };

    explicit TCvDateEdit(QWidget* parent = nullptr);
    TCvDateEdit(TMode mode, QWidget* parent);

    TMode Mode() const { return m_mode; }
    // The date last taken; null when the field is blank.
    QDate Date() const { return m_value.date(); }
    // The date and time last taken (midnight for a date-only field); invalid when blank.
    QDateTime DateTime() const { return m_value; }
    // Shows a date (blank for a null one) without signalling a change.
    void SetDate(const QDate& date);
    void SetDateTime(const QDateTime& dateTime);
    bool AllowBlank() const { return m_allowBlank; }
    void SetAllowBlank(bool allow) { m_allowBlank = allow; }

    // Takes the text as it stands: false, after telling the clerk, when it is no date.
    bool Commit();
    // Commits every date field of a window that can be typed in, for commands that do not move
    // the focus (a shortcut, Enter, closing); false at the first that is no date.
    static bool CommitAll(const QWidget* window);
    void ShowCalendar();
    // The open calendar, if any.
    QCalendarWidget* Calendar() const;

    // A date typed in the short date format with a month and day of one or two digits and a
    // year of four; an invalid date for anything else, an impossible day included.
    static QDate ParseTypedDate(const QString& text);
    // A date as above, then optionally a blank and a time h:mm or h:mm:ss, in 12 hours with AM
    // or PM or in 24 hours without; an invalid value for anything else.
    static QDateTime ParseTypedDateTime(const QString& text);

signals:
    // The clerk changed the date, by typing or by picking it.
    void DateChanged(const QDate& date);
    void DateTimeChanged(const QDateTime& dateTime);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool TakeText(bool swallowClick);
    void Refuse(const QString& message, bool swallowClick);
    void Pick(const QDate& date);

    QDateTime Parse(const QString& text) const;
    QString Format(const QDateTime& value) const;
    QString TypedFormat() const;

    TMode m_mode = DateOnly;
    QDateTime m_value;
    bool m_allowBlank = true;
    bool m_refusing = false;
    bool m_selectOnRelease = false; // entered by this click: the whole date is selected once it ends
    QAction* m_calendarAction = nullptr;
    QPointer<QCalendarWidget> m_calendar;
};
