#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <clocale>

// For its lifetime, the process's messages in another language (gettext's LANGUAGE, as libpq
// reads it); an empty language changes nothing.
class TMessagesLanguage
{
public:
    explicit TMessagesLanguage(const QByteArray& language)
        : m_language(qgetenv("LANGUAGE")), m_hadLanguage(qEnvironmentVariableIsSet("LANGUAGE")),
          m_locale(std::setlocale(LC_MESSAGES, nullptr)), m_set(!language.isEmpty())
    {
        if (!m_set)
            return;
        qputenv("LANGUAGE", language);
        // LANGUAGE counts in any locale but C; passing through C makes glibc forget the
        // translations it found before, which it does only when the locale changes.
        std::setlocale(LC_MESSAGES, "C");
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    }
    ~TMessagesLanguage()
    {
        if (!m_set)
            return;
        if (m_hadLanguage)
            qputenv("LANGUAGE", m_language);
        else
            qunsetenv("LANGUAGE");
        std::setlocale(LC_MESSAGES, "C");
        std::setlocale(LC_MESSAGES, m_locale.constData());
    }
    TMessagesLanguage(const TMessagesLanguage&) = delete;
    TMessagesLanguage& operator=(const TMessagesLanguage&) = delete;

private:
    const QByteArray m_language;
    const bool m_hadLanguage;
    const QByteArray m_locale;
    const bool m_set;
};
