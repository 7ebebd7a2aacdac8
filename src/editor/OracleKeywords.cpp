/*
 * Supplies the word lists for telling Oracle SQL, PL/SQL and SQL*Plus words apart, as plain data
 * with no code to run. Each list is one string literal that the compiler joins from adjacent
 * pieces, with the words in lower case and separated by single spaces. Some words stand in more
 * than one list, so the class such a word gets depends on which list a reader consults first. A
 * const at namespace scope is private to its source file unless it was declared extern before, so
 * the include must stay above the definitions.
 */
#include "editor/OracleKeywords.h"

namespace OracleKeywords {

// Every piece but the last ends in a space, since joining adds none: without the one after "with",
// the list would hold "withanalyze" and lose both "with" and "analyze". The comment between the
// pieces does not break the literal. SQL is not case-sensitive but these words are all in lower
// case, so text has to be lowered before it is compared with them.
const char *const reservedWords = "access add all alter and any as asc audit between by char check cluster "
                                  "column comment compress connect create current date decimal default "
                                  "delete desc distinct drop else exclusive exists file float for from "
                                  "grant group having identified immediate in increment index initial "
                                  "insert integer intersect into is level like lock long maxextents minus "
                                  "mlslabel mode modify noaudit nocompress not nowait null number of "
                                  "offline on online option or order pctfree prior privileges public raw "
                                  "rename resource revoke row rowid rownum rows select session set share "
                                  "size smallint start successful synonym sysdate table then to trigger "
                                  "uid union unique update user validate values varchar varchar2 view "
                                  "whenever where with "
                                  // Keywords that are not reserved but read as SQL all the same.
                                  "analyze cascade case commit constraint constraints cross cube "
                                  "database disable enable end escape explain fetch first following "
                                  "foreign full grouping including inner join key last left "
                                  "materialized merge matched natural next nocycle nologging nulls "
                                  "nvarchar offset only outer over partition plan preceding primary purge "
                                  "range references replace right rollback rollup savepoint schema "
                                  "sequence siblings some statistics tablespace temporary truncate "
                                  "unbounded unlimited using when";

// Holds what PL/SQL adds to reservedWords, so a block needs both lists: of "if ... then ... end
// if", only "if" is here, while "then" and "end" are in reservedWords.
const char *const plsqlReservedWords = "at begin body bulk close collect constant cursor declare deterministic "
                                       "each elsif exception exception_init execute exit forall function goto "
                                       "if indices instead loop nocopy open others out package parallel_enable "
                                       "pipe pipelined pragma procedure raise record ref restrict_references "
                                       "result_cache return returning reverse rowtype serially_reusable sql "
                                       "subtype type while autonomous_transaction authid definer current_user";

// The tilde is not part of a command: as in the word lists of Scintilla's SQL lexer, it ends the
// shortest abbreviation accepted. "acc~ept" thus stands for acc, acce, accep and accept, but not
// for ac. An entry without a tilde, such as "del" or "get", has to be typed in full. A plain
// comparison of whole words would miss each entry that has a tilde.
const char *const sqlPlusCommands = "acc~ept append archive attr~ibute bre~ak bti~tle change cl~ear "
                                    "comp~ute conn~ect copy def~ine del desc~ribe disc~onnect ed~it "
                                    "exec~ute exit get help host input list pass~word pau~se pri~nt "
                                    "pro~mpt quit recover rem~ark repf~ooter reph~eader run sav~e sho~w "
                                    "shutdown spo~ol sta~rt startup store timi~ng tti~tle undef~ine "
                                    "var~iable whenever";

// Some words used like functions are in reservedWords instead, among them "sysdate", "user", "uid"
// and "replace". "collect" is here and in plsqlReservedWords, being both an aggregate and part of
// BULK COLLECT.
const char *const functions = "abs acos add_months appendchildxml ascii asciistr asin atan atan2 avg "
                              "bfilename bin_to_num bitand cardinality cast ceil chartorowid chr "
                              "coalesce collect compose concat convert corr cos cosh count covar_pop "
                              "covar_samp cume_dist current_date current_timestamp dbtimezone decode "
                              "decompose dense_rank deref dump empty_blob empty_clob exp extract "
                              "extractvalue first_value floor from_tz greatest group_id grouping_id "
                              "hextoraw initcap instr instrb lag last_day last_value lead least "
                              "length lengthb listagg ln lnnvl localtimestamp log lower lpad ltrim max "
                              "median min mod months_between nanvl new_time next_day nls_charset_id "
                              "nls_initcap nls_lower nls_upper nlssort ntile nullif numtodsinterval "
                              "numtoyminterval nvl nvl2 ora_hash percent_rank percentile_cont "
                              "percentile_disc power rank ratio_to_report rawtohex regexp_count "
                              "regexp_instr regexp_like regexp_replace regexp_substr remainder round "
                              "row_number rowidtochar rpad rtrim sessiontimezone sign sin sinh soundex "
                              "sqrt stddev stddev_pop stddev_samp substr substrb sum sys_context "
                              "sys_extract_utc sys_guid systimestamp tan tanh to_binary_double "
                              "to_binary_float to_char to_clob to_date to_dsinterval to_lob "
                              "to_multi_byte to_nchar to_nclob to_number to_single_byte to_timestamp "
                              "to_timestamp_tz to_yminterval translate treat trim trunc tz_offset "
                              "unistr upper userenv value var_pop var_samp variance vsize "
                              "width_bucket xmlagg xmlelement xmlforest xmltype";

// A space ends a word, so types of several words are listed by their parts: "double" and
// "precision", or "timestamp", "local", "time" and "zone", whose "with" comes from reservedWords.
// Names such as "number", "date" and "varchar2" are in reservedWords too.
const char *const dataTypes = "bfile binary_double binary_float binary_integer blob boolean byte char "
                              "character clob date day dec decimal double float int integer interval "
                              "local long mlslabel month natural naturaln nchar nclob number numeric "
                              "nvarchar2 pls_integer positive positiven precision raw real rowid "
                              "second signtype simple_double simple_float simple_integer smallint "
                              "string time timestamp urowid varchar varchar2 varying year zone";

// Names of packages only, not of what they contain: in dbms_output.put_line, the part before the
// dot is listed and put_line is not.
const char *const packages = "dbms_alert dbms_application_info dbms_aq dbms_aqadm dbms_crypto "
                             "dbms_ddl dbms_debug dbms_describe dbms_errlog dbms_flashback dbms_job "
                             "dbms_lob dbms_lock dbms_metadata dbms_mview dbms_obfuscation_toolkit "
                             "dbms_output dbms_pipe dbms_random dbms_redefinition dbms_refresh "
                             "dbms_rls dbms_rowid dbms_scheduler dbms_session dbms_shared_pool "
                             "dbms_space dbms_sql dbms_stats dbms_transaction dbms_utility dbms_xmlgen "
                             "dbms_xplan owa_util standard utl_encode utl_file utl_http utl_i18n "
                             "utl_mail utl_raw utl_smtp utl_tcp utl_url";

// Exceptions that PL/SQL predefines, by name. The catch-all "others" of an exception handler is a
// keyword, not an exception, and is in plsqlReservedWords.
const char *const exceptions = "access_into_null case_not_found collection_is_null cursor_already_open "
                               "dup_val_on_index invalid_cursor invalid_number login_denied "
                               "no_data_found no_data_needed not_logged_on program_error "
                               "rowtype_mismatch self_is_null storage_error subscript_beyond_count "
                               "subscript_outside_limit sys_invalid_rowid timeout_on_resource "
                               "too_many_rows value_error zero_divide";

} // namespace OracleKeywords
