/*
 * Keeps each exception's message both as a QString and as UTF-8, so what() returns bytes that live
 * as long as the exception. guarded() catches everything and hands it to ShowCurrentException,
 * which rethrows the current exception to sort it.
 */
#include "Exceptions.h"
#include "UiServices.h"

Exception::Exception(const QString &message) { setMessage(message); }

Exception::~Exception() = default;

void Exception::setMessage(const QString &message)
{
    m_message = message;
    m_utf8 = message.toUtf8();
}

void Abort() { throw EAbort(); }

QString exceptionMessage(const std::exception &e)
{
    if (auto *ex = dynamic_cast<const Exception *>(&e))
        return ex->message();
    return QString::fromUtf8(e.what());
}

bool guarded(const std::function<void()> &body)
{
    try {
        body();
        return true;
    } catch (...) {
        ShowCurrentException();
    }
    return false;
}

void ShowCurrentException()
{
    try {
        // Rethrows the exception being handled, so the catch clauses below can tell EAbort,
        // std::exception and anything else apart.
        throw;
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        UiServices::messages().showApplicationError(exceptionMessage(e));
    } catch (...) {
        UiServices::messages().showApplicationError(QStringLiteral("Unknown error"));
    }
}
