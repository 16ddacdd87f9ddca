#pragma once

#include <QWidget>

class QToolButton;

// A pair of up and down arrows without a value of their own: the owner decides what a click
// changes.
class TCvSpinButton : public QWidget
{
    Q_OBJECT
public:
    explicit TCvSpinButton(QWidget* parent = nullptr);

    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

signals:
    void UpClick();
    void DownClick();

private:
    QToolButton* m_up;
    QToolButton* m_down;
};
