#pragma once
// The corpus fixture (../fixture.tsql) as a template database per engine, for
// every test of this program that runs through the whole server.

#include <string>

#include "test_databases.h"
#include "wire/value.h"

namespace qm::conformance {

enum class Engine { Sqlite, Postgres };

// The template of `engine`, made by the first caller in this process (schema,
// seed rows, then the fixture's statements sent as the administrator's
// requests); null with `error` set when it can't be made, e.g. without a
// PostgreSQL test cluster.
DatabaseTemplate *fixtureTemplate(Engine engine, std::string &error);

// A cell as the corpus writes it in expectations: NULL, 0/1, numbers, text,
// bytes as 0x and lower-case hex.
std::string show(const wire::Value &v);

} // namespace qm::conformance
