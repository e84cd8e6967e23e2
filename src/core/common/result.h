#pragma once
#include <QString>

// What a core operation gives back: success, or a plain Persian message for
// the user with the engine's or system's own words kept apart. Windows show
// a failure through showFailure() (app/messages.h), the command-line tool
// prints text() on stderr. [[nodiscard]]: a dropped failure is a warning.
class [[nodiscard]] Result {
public:
    Result() = default;  // success

    static Result failure(const QString& message, const QString& detail = QString())
    {
        Result r;
        r.m_failed = true;
        r.m_message = message;
        r.m_detail = detail;
        return r;
    }

    // A failure with nothing to tell: the user stopped the work himself.
    // showFailure() shows nothing for it.
    static Result stopped()
    {
        Result r;
        r.m_failed = true;
        return r;
    }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    bool wasStopped() const { return m_failed && m_message.isEmpty(); }
    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail; }
    // The same failure with `before` put ahead of its message; success stays success.
    Result prefixed(const QString& before) const { return ok() ? *this : failure(before + m_message, m_detail); }
    // The same failure told under `message`, its own text becoming the
    // detail; success stays success.
    Result under(const QString& message) const { return ok() ? *this : failure(message, text()); }
    // The message, then the engine's words on a line of their own; empty on success.
    QString text() const { return m_detail.isEmpty() ? m_message : m_message + QLatin1Char('\n') + m_detail; }

private:
    bool m_failed = false;
    QString m_message;
    QString m_detail;
};

// What a core operation that counts gives back: how it went, and the rows
// it touched (or the number it gave); the count means nothing on failure.
struct [[nodiscard]] Counted {
    Result result;
    int count = 0;

    bool ok() const { return result.ok(); }
};
