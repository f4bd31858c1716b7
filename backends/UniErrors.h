#pragma once
// Driver errors of the SQL kinds surface with the driver's own message, as
// EDatabaseError.

#include <QSqlError>

#include "dataset/FieldTypes.h"

// Raises the error with the database's own text, or Qt's when the database
// gave none.
[[noreturn]] void raiseSqlError(const QSqlError &error);
