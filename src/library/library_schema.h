#pragma once

#include <optional>
#include <string>

struct sqlite3;

namespace folvanta {

// The schema this program writes, as PRAGMA user_version keeps it.
inline constexpr int library_schema_version = 2;

// Brings the database's schema up to library_schema_version, each step from the version the file
// holds, all in one transaction: another program opening it at the same time waits, then finds it
// done. Why not, when it cannot.
std::optional<std::string> migrate_library(sqlite3* database);

// The statements that make the schema of `version` from the one before it (version 1 from an empty
// file), for the migration and for its tests.
const char* library_migration(int version);

}  // namespace folvanta
