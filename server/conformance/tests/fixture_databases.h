#pragma once
// The corpus fixture (../fixture.tsql) as a template database per engine,
// made once per process by the first test that asks: the schema and seed rows
// of init, then the fixture's statements sent as the administrator's requests.

#include <string>

#include "test_databases.h"
#include "wire/value.h"

namespace qm::conformance {

enum class Engine { Sqlite, Postgres };

// The template of `engine`; null with `error` set when it cannot be made
// (no PostgreSQL test cluster, a fixture statement refused, ...).
DatabaseTemplate *templateFor(Engine engine, std::string &error);

// A cell as the corpus writes it in expectations: NULL, 0/1, numbers, text,
// bytes as 0x and lower-case hex.
std::string show(const wire::Value &v);

} // namespace qm::conformance
