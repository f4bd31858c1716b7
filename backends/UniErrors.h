#pragma once
// Driver errors of the SQL kinds surface with the driver's own message, as
// EDatabaseError: raiseSqlError and sqlErrorText of the dataset layer, so
// that every driver error of the program reads the same.

#include <QSqlError>

#include "dataset/SqlSupport.h"
