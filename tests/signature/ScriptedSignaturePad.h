#pragma once

#include "CvSignaturePad.h"

#include <QStringList>

// A pad for tests: with or without an LCD, answering or not, it records every call and property
// write in order and takes ink from the test.
class TScriptedSignaturePad : public TCvSignaturePad
{
public:
    explicit TScriptedSignaturePad(bool connected = true, bool lcd = true) : m_connected(connected), m_lcd(lcd) {}

    QStringList calls;

    // A stroke of count points across the surface, from left to right along the middle.
    void Sign(int count)
    {
        for (int i = 0; i < count; ++i)
            AddPoint({QPointF(0.1 + 0.8 * i / qMax(1, count - 1), 0.5), 0.5}, i == 0);
    }
    // The pad stops answering, as when its cable is pulled.
    void Disconnect()
    {
        m_connected = false;
        ConnectionLost();
    }
    // The calls that drive the LCD or its signing window, in order (property writes left out).
    QStringList LCDCalls() const
    {
        QStringList lcd;
        for (const QString& call : calls)
            if ((call.startsWith(QLatin1String("LCD")) || call.startsWith(QLatin1String("SetSigWindow"))) &&
                call.contains(QLatin1Char('(')))
                lcd.append(call);
        return lcd;
    }

protected:
    bool Connected() const override { return m_connected; }
    int LCDSize() const override { return m_lcd ? (240 << 16) | 64 : 0; }
    void Called(const QString& call) override { calls.append(call); }

private:
    bool m_connected;
    bool m_lcd;
};
