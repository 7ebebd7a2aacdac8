#pragma once

// SQL run on SQLite connections: the Oracle-style catalog views created on
// every connection, and the demo schema that seeds a new per-user database.
extern const char *const kSqliteCatalogViews;
extern const char *const kSqliteDemoSchema;
