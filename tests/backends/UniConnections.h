#pragma once
// A connection of the SQL kind that serves an engine, set up for its scratch
// database with a saved password, so that it opens without a login prompt.

#include <memory>

#include "ConnectionUniInterbase.h"
#include "ConnectionUniMySQL.h"
#include "ConnectionUniPostgre.h"
#include "ConnectionUniSQLite.h"
#include "Engines.h"
#include "StringCoding.h"

namespace engines {

inline std::unique_ptr<TConnectionUni> connectionFor(const Scratch &db)
{
    switch (db.engine) {
    case Engine::SQLite: {
        auto c = std::make_unique<TConnectionSQLite>();
        c->SetDatabase(db.database);
        c->SetForceCreate(true);
        return c;
    }
    case Engine::Firebird: {
        auto c = std::make_unique<TConnectionInterbase>();
        c->SetDatabase(db.database);
        c->SetUserName(db.user);
        c->SetSavePassword(true);
        return c;
    }
    case Engine::PostgreSQL:
    case Engine::MariaDB: {
        std::unique_ptr<TConnectionUniServer> c;
        if (db.engine == Engine::PostgreSQL)
            c = std::make_unique<TConnectionPostgre>();
        else
            c = std::make_unique<TConnectionMySQL>();
        c->SetServer(db.host);
        c->SetPort(db.port);
        c->SetDatabase(db.database);
        c->SetUserName(db.user);
        c->SetPassword(EncodeString(db.password));
        c->SetSavePassword(true);
        return c;
    }
    }
    return nullptr;
}

} // namespace engines
