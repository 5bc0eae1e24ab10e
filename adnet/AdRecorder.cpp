/*
 * Stores received requests in two SQLite tables and reads them back in id order. Each request is
 * one row in records, and its query pairs and headers are ordered rows in record_fields. Statement
 * wraps each prepared statement so that it is finalized on every path, exceptions included. The
 * constructor opens the connection, turns on foreign keys and the write-ahead log, and creates the
 * tables. add, records and clear each take mutex_, so one call's sequence of statements on the
 * single connection runs without interleaving with another's.
 */
#include "adnet/AdRecorder.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {
// A prepared statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        // sqlite3_finalize accepts the null handle that a failed prepare may leave, and the error
        // text is copied before it so that the message is kept.
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
            std::string message = sqlite3_errmsg(db);
            sqlite3_finalize(statement_);
            throw std::runtime_error("adnet: cannot prepare statement: " + message);
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bindBytes(int index, std::string_view bytes) {
        // A zero-length blob must not be bound as NULL: the columns are NOT NULL.
        static const char empty = 0;
        // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so the view only needs to
        // live until the bind returns.
        sqlite3_bind_blob64(statement_, index, bytes.empty() ? &empty : bytes.data(), bytes.size(),
                            SQLITE_TRANSIENT);
    }
    void bindText(int index, std::string_view text) {
        // An empty view may have no data pointer, which would bind NULL instead of "".
        sqlite3_bind_text64(statement_, index, text.empty() ? "" : text.data(), text.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
    }
    void bindInteger(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }
    void bindDouble(int index, double value) { sqlite3_bind_double(statement_, index, value); }

    int step() { return sqlite3_step(statement_); }

    std::string bytes(int column) const {
        // sqlite3_column_blob returns null for a zero-length value, which becomes an empty string.
        // The size is read after the blob pointer, the order SQLite documents for these two calls.
        const void* data = sqlite3_column_blob(statement_, column);
        int size = sqlite3_column_bytes(statement_, column);
        return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                    : std::string();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    double real(int column) const { return sqlite3_column_double(statement_, column); }

private:
    sqlite3_stmt* statement_ = nullptr;
};

// AUTOINCREMENT keeps SQLite from reusing the ids of deleted rows, which lets clear() leave "since
// id N" meaningful. Fields cascade with their record only while foreign keys are on, and their
// primary key, with position counted per section, preserves their order.
constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS records (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    time REAL NOT NULL,
    kind TEXT NOT NULL,
    ad TEXT NOT NULL,
    method TEXT NOT NULL,
    path BLOB NOT NULL,
    query BLOB NOT NULL,
    body BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS record_fields (
    record_id INTEGER NOT NULL REFERENCES records(id) ON DELETE CASCADE,
    section TEXT NOT NULL,
    position INTEGER NOT NULL,
    name BLOB NOT NULL,
    value BLOB NOT NULL,
    PRIMARY KEY (record_id, section, position)
);
)sql";
} // namespace

AdRecorder::AdRecorder(const std::string& path) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    // FULLMUTEX also serialises the connection inside SQLite. Open may hand back a handle even
    // when it fails, so that handle is closed and cleared before throwing.
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("adnet: cannot open database " + path + ": " + message);
    }
    // While another connection to the same file holds a lock, statements wait up to 2000 ms before
    // failing as busy.
    sqlite3_busy_timeout(db_, 2000);
    try {
        execute("PRAGMA foreign_keys = ON");
        // Every record is a transaction of its own, and in the default rollback journal each one
        // waits for the disk while every other handler waits for the lock: a crowd of clients
        // then gets under a hundred answers a second. With a write-ahead log a commit waits for no
        // disk; a record outlives adnet ending or being killed, and only a crash of the whole
        // machine may take the last few with it, never the database's consistency.
        execute("PRAGMA journal_mode = WAL");
        // In WAL mode, NORMAL syncs only at checkpoints, which is what lets a commit skip waiting
        // for the disk.
        execute("PRAGMA synchronous = NORMAL");
        execute(schema);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

AdRecorder::~AdRecorder() {
    sqlite3_close(db_);
}

void AdRecorder::execute(const char* sql) const {
    char* error = nullptr;
    // sqlite3_exec runs every statement in sql in turn, which lets the two-table schema and
    // clear's two deletes go through one call. Its error text is allocated by SQLite and freed
    // with sqlite3_free.
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw std::runtime_error("adnet: database error: " + message);
    }
}

std::int64_t AdRecorder::add(Record record) {
    std::lock_guard lock(mutex_);
    // Overwrites whatever time the caller set, and is taken under the lock just before the insert.
    record.time = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    try {
        // The record and its fields commit together or not at all, so a reader never sees a record
        // without its params and headers.
        execute("BEGIN");
        Statement insert(db_, "INSERT INTO records (time, kind, ad, method, path, query, body) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        insert.bindDouble(1, record.time);
        insert.bindText(2, record.kind);
        insert.bindBytes(3, record.ad);
        insert.bindBytes(4, record.method);
        insert.bindBytes(5, record.path);
        insert.bindBytes(6, record.query);
        insert.bindBytes(7, record.body);
        if (insert.step() != SQLITE_DONE) {
            execute("ROLLBACK");
            return 0;
        }
        // Read under the lock, so it is this insert's id and not another thread's on the shared
        // connection.
        std::int64_t id = sqlite3_last_insert_rowid(db_);
        auto insertFields = [&](std::string_view section, const Fields& fields) {
            // Positions count from 0 separately for params and headers, matching the ORDER BY in
            // fieldsOf.
            std::int64_t position = 0;
            for (const auto& [name, value] : fields) {
                Statement field(db_, "INSERT INTO record_fields (record_id, section, position, name, value) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5)");
                field.bindInteger(1, id);
                field.bindText(2, section);
                field.bindInteger(3, position++);
                field.bindBytes(4, name);
                field.bindBytes(5, value);
                if (field.step() != SQLITE_DONE)
                    return false;
            }
            return true;
        };
        // A failed field insert rolls back the record row too, and the caller only sees 0.
        if (!insertFields("param", record.params) || !insertFields("header", record.headers)) {
            execute("ROLLBACK");
            return 0;
        }
        execute("COMMIT");
        return id;
    } catch (const std::runtime_error&) {
        // Reached when BEGIN, COMMIT or a prepare throws. The rollback's own result is ignored
        // because the transaction may never have begun.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return 0;
    }
}

// The caller must hold mutex_: records calls this inside its lock, and a std::mutex cannot be
// locked twice by one thread.
AdRecorder::Fields AdRecorder::fieldsOf(std::int64_t id, std::string_view section) const {
    Statement select(db_, "SELECT name, value FROM record_fields WHERE record_id = ?1 AND section = ?2 "
                          "ORDER BY position");
    select.bindInteger(1, id);
    select.bindText(2, section);
    Fields fields;
    while (select.step() == SQLITE_ROW)
        fields.emplace_back(select.bytes(0), select.bytes(1));
    return fields;
}

std::vector<AdRecorder::Record> AdRecorder::records(std::int64_t since, std::string_view kind,
                                                    std::size_t limit) const {
    std::lock_guard lock(mutex_);
    Statement select(db_, "SELECT id, time, kind, ad, method, path, query, body FROM records "
                          "WHERE id > ?1 AND (?2 = '' OR kind = ?2) ORDER BY id LIMIT ?3");
    select.bindInteger(1, since);
    select.bindText(2, kind);
    // A limit above maximumLimit is clamped, so a limit of 50000 returns at most 10000 records.
    select.bindInteger(3, static_cast<std::int64_t>(std::min(limit, maximumLimit)));
    std::vector<Record> result;
    while (select.step() == SQLITE_ROW) {
        Record record;
        record.id = select.integer(0);
        record.time = select.real(1);
        record.kind = select.bytes(2);
        record.ad = select.bytes(3);
        record.method = select.bytes(4);
        record.path = select.bytes(5);
        record.query = select.bytes(6);
        record.body = select.bytes(7);
        result.push_back(std::move(record));
    }
    // Fields are fetched only after all the records are read, with two more queries per record.
    for (Record& record : result) {
        record.params = fieldsOf(record.id, "param");
        record.headers = fieldsOf(record.id, "header");
    }
    return result;
}

void AdRecorder::clear() {
    std::lock_guard lock(mutex_);
    // Fields are deleted before records. AUTOINCREMENT's counter survives the deletes, so the next
    // id continues past the last one handed out.
    execute("DELETE FROM record_fields; DELETE FROM records;");
}
