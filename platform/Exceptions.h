#pragma once
// One exception hierarchy for the whole program. Every class reports its own
// class name (messages such as "Error " + class name use it), EAbort is the
// silent abort that unwinds an action without a message, and guarded() is the
// single place where an exception escaping an action or slot becomes the
// error box. Qt's event loop does not carry exceptions, so every slot that may
// throw runs its body through guarded().

#include <QString>
#include <QByteArray>
#include <exception>
#include <functional>

class Exception : public std::exception {
public:
    explicit Exception(const QString &message = QString());
    ~Exception() override;

    const QString &message() const { return m_message; }
    void setMessage(const QString &message);
    virtual const char *className() const { return "Exception"; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Declares an exception class that derives from Base and names itself.
#define VDX_EXCEPTION_CLASS(Name, Base)                                  \
    class Name : public Base {                                           \
    public:                                                              \
        using Base::Base;                                                \
        const char *className() const override { return #Name; }        \
    };

// The silent abort: a user's cancel; shown by nobody.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
    const char *className() const override { return "EAbort"; }
};

// Raised by Abort(): unwinds the current action silently.
[[noreturn]] void Abort();

// The message an escaping exception shows: an Exception's message, the what()
// of any other std::exception.
QString exceptionMessage(const std::exception &e);

// Runs body; an EAbort ends it silently, any other exception is shown in the
// program's default error box. Returns false when body did not finish.
bool guarded(const std::function<void()> &body);

// Shows the exception being handled (call it inside a catch block) the way
// guarded() does: nothing for EAbort, else the default error box.
void ShowCurrentException();
