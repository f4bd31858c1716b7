/*
 * Wraps every event delivery in a catch-all, so an exception from a handler is shown as an error
 * instead of ending the program.
 */
#include "main/Application.h"

#include "Exceptions.h"
#include "UiServices.h"

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (m_showingError) {
            try {
                throw;
            } catch (const EAbort &) {
            } catch (const std::exception &e) {
                qWarning("Error while an error is shown: %s", e.what());
            } catch (...) {
                qWarning("Unknown error while an error is shown");
            }
            return false;
        }
        m_showingError = true;
        // Reset clears the flag when the block is left, even when ShowCurrentException itself
        // throws, so later errors are shown again.
        struct Reset {
            bool &flag;
            ~Reset() { flag = false; }
        } reset{m_showingError};
        ShowCurrentException();
    }
    return false;
}
