/*
 * Raises a driver error as EDatabaseError, preferring the database's own message.
 */
#include "UniErrors.h"

void raiseSqlError(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.text().trimmed();
    throw EDatabaseError(text);
}
