#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The base of every failure the application reports to the user. Its message
// is user-facing Spanish text; what() gives the same text in UTF-8.
class Exception : public std::exception
{
public:
    explicit Exception(const QString &message);

    const QString &Message() const noexcept { return m_message; }
    const char *what() const noexcept override;

private:
    QString m_message;
    QByteArray m_utf8;
};

// Ends the work of a click without telling the user anything.
class EAbort : public Exception
{
public:
    EAbort();
};
