#pragma once

// Word lists of the Oracle dialect for the editor's highlighter: lower case,
// separated by single spaces, as the SQL lexer expects them (it matches the
// lower-cased word). In the SQL*Plus list a "~" marks where an abbreviation
// may stop, as SQL*Plus accepts "desc" for "describe".
namespace OracleKeywords {

extern const char *const reservedWords;      // Oracle SQL reserved words and keywords
extern const char *const plsqlReservedWords; // PL/SQL reserved words and keywords
extern const char *const sqlPlusCommands;
extern const char *const functions; // built-in SQL functions
extern const char *const dataTypes;
extern const char *const packages;   // packages installed with the database
extern const char *const exceptions; // predefined PL/SQL exceptions

} // namespace OracleKeywords
