#pragma once
// Whether the server dropped the session of an open Qt Sql connection
// (server restarted, connection killed, network gone), told from what the
// client library already knows, without a round trip: PostgreSQL's client
// marks the connection bad (the driver then answers not open); MySQL's keeps
// the error of its last call and closes its socket once it finds the session
// gone.

class QSqlDatabase;

bool UniSessionLost(const QSqlDatabase &db);
