// SQLite's functions that the library calls, each forwarding to libsqlite3
// opened on first use (see core/platform/on_demand_library.h), so that a
// large library costs nothing at start. A call this file lacks fails to
// link, rather than loading SQLite at start.
#ifndef _WIN32
#include "core/platform/on_demand_library.h"

#include <sqlite3.h>

namespace {

// constinit makes the compiler insist on constant initialisation, so no constructor runs at start
// and the object is ready even for calls made while other statics are being set up.
constinit mireldev::platform::OnDemandLibrary g_sqlite(MIRELDEV_SQLITE_LIBRARY);

}  // namespace

// The static looks the function up once, on the wrapper's first call, and C++ guards that step
// between threads. The type comes from sqlite3.h and the symbol's name from the macro's argument,
// so the argument must be the exact SQLite name.
#define MIRELDEV_SQLITE(name) static const auto real = g_sqlite.function<decltype(&::name)>(#name)

extern "C" {

// The definitions carry SQLite's own names and C linkage, so callers include sqlite3.h and call as
// usual. A new wrapper must repeat the header's signature.
int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
    MIRELDEV_SQLITE(sqlite3_open_v2);
    return real(filename, db, flags, vfs);
}

// Handles are passed on untouched. All wrappers share g_sqlite, so a connection goes back to the
// library that opened it.
int sqlite3_close_v2(sqlite3* db) {
    MIRELDEV_SQLITE(sqlite3_close_v2);
    return real(db);
}

const char* sqlite3_errmsg(sqlite3* db) {
    MIRELDEV_SQLITE(sqlite3_errmsg);
    return real(db);
}

int sqlite3_busy_timeout(sqlite3* db, int ms) {
    MIRELDEV_SQLITE(sqlite3_busy_timeout);
    return real(db, ms);
}

int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* arg, char** errmsg) {
    MIRELDEV_SQLITE(sqlite3_exec);
    return real(db, sql, callback, arg, errmsg);
}

// Memory SQLite hands out, such as the error message of sqlite3_exec, must be released here and
// not with free().
void sqlite3_free(void* p) {
    MIRELDEV_SQLITE(sqlite3_free);
    real(p);
}

int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** stmt, const char** tail) {
    MIRELDEV_SQLITE(sqlite3_prepare_v2);
    return real(db, sql, bytes, stmt, tail);
}

int sqlite3_finalize(sqlite3_stmt* stmt) {
    MIRELDEV_SQLITE(sqlite3_finalize);
    return real(stmt);
}

int sqlite3_reset(sqlite3_stmt* stmt) {
    MIRELDEV_SQLITE(sqlite3_reset);
    return real(stmt);
}

// The destructor argument goes through as given, so the caller still decides whether SQLite copies
// the text or relies on it staying alive.
int sqlite3_bind_text(sqlite3_stmt* stmt, int i, const char* text, int bytes, void (*destructor)(void*)) {
    MIRELDEV_SQLITE(sqlite3_bind_text);
    return real(stmt, i, text, bytes, destructor);
}

int sqlite3_bind_int64(sqlite3_stmt* stmt, int i, sqlite3_int64 value) {
    MIRELDEV_SQLITE(sqlite3_bind_int64);
    return real(stmt, i, value);
}

int sqlite3_step(sqlite3_stmt* stmt) {
    MIRELDEV_SQLITE(sqlite3_step);
    return real(stmt);
}

// No copy is made: the text belongs to the statement and must be copied before the next step,
// reset or finalize.
const unsigned char* sqlite3_column_text(sqlite3_stmt* stmt, int col) {
    MIRELDEV_SQLITE(sqlite3_column_text);
    return real(stmt, col);
}

int sqlite3_column_bytes(sqlite3_stmt* stmt, int col) {
    MIRELDEV_SQLITE(sqlite3_column_bytes);
    return real(stmt, col);
}

sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* stmt, int col) {
    MIRELDEV_SQLITE(sqlite3_column_int64);
    return real(stmt, col);
}

sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* db) {
    MIRELDEV_SQLITE(sqlite3_last_insert_rowid);
    return real(db);
}

int sqlite3_changes(sqlite3* db) {
    MIRELDEV_SQLITE(sqlite3_changes);
    return real(db);
}

// Both connections must come from this same loaded library. A backup that was started has to be
// ended with sqlite3_backup_finish, even after a failed step.
sqlite3_backup* sqlite3_backup_init(sqlite3* dest, const char* dest_name, sqlite3* source, const char* source_name) {
    MIRELDEV_SQLITE(sqlite3_backup_init);
    return real(dest, dest_name, source, source_name);
}

int sqlite3_backup_step(sqlite3_backup* backup, int pages) {
    MIRELDEV_SQLITE(sqlite3_backup_step);
    return real(backup, pages);
}

int sqlite3_backup_finish(sqlite3_backup* backup) {
    MIRELDEV_SQLITE(sqlite3_backup_finish);
    return real(backup);
}

int sqlite3_bind_pointer(sqlite3_stmt* stmt, int i, void* pointer, const char* type, void (*destructor)(void*)) {
    MIRELDEV_SQLITE(sqlite3_bind_pointer);
    return real(stmt, i, pointer, type, destructor);
}

int sqlite3_column_type(sqlite3_stmt* stmt, int col) {
    MIRELDEV_SQLITE(sqlite3_column_type);
    return real(stmt, col);
}

double sqlite3_column_double(sqlite3_stmt* stmt, int col) {
    MIRELDEV_SQLITE(sqlite3_column_double);
    return real(stmt, col);
}

// A context exists only while SQLite is running an SQL function, so the library is already open by
// then and just the symbol is looked up.
void sqlite3_result_double(sqlite3_context* ctx, double value) {
    MIRELDEV_SQLITE(sqlite3_result_double);
    real(ctx, value);
}

void sqlite3_result_null(sqlite3_context* ctx) {
    MIRELDEV_SQLITE(sqlite3_result_null);
    real(ctx);
}

}  // extern "C"
#endif
