#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

// What the ad network received, kept in SQLite so that tests and people can check what the
// client sent. Every value goes into the database through bound parameters, byte for byte as it
// arrived (names, values and bodies are stored as blobs, so bytes that are not UTF-8 survive).
// Record ids only grow, also across clear(), so "everything since id N" stays meaningful.
// Thread-safe: the server's handler threads share one connection under a lock.
class AdRecorder {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    struct Record {
        std::int64_t id = 0;
        double time = 0;  // seconds since 1970, when it was received
        std::string kind; // "ad_request", "click", "suggestion", "pixel", "acquisition", "store",
                          // "content", "other"
        std::string ad;   // the inventory ad it concerns, "" when none
        std::string method;
        std::string path;  // decoded, without the query
        std::string query; // as sent, "" when there is none
        Fields params;     // the query's pairs, in order
        Fields headers;
        std::string body;
    };

    // Most records handed out by one call, so a page of records stays bounded.
    static constexpr std::size_t maximumLimit = 10000;

    // Opens (creating when needed) the database file; ":memory:" keeps it in memory. Throws
    // std::runtime_error when the file cannot be opened or is not a database of ours.
    explicit AdRecorder(const std::string& path);
    ~AdRecorder();
    AdRecorder(const AdRecorder&) = delete;
    AdRecorder& operator=(const AdRecorder&) = delete;

    // Stores the record (its id and time are assigned here) and answers its id; 0 when the
    // database refused it.
    std::int64_t add(Record record);
    // Records with an id greater than `since`, oldest first, at most `limit` (bounded by
    // maximumLimit), only of `kind` unless it is empty.
    std::vector<Record> records(std::int64_t since = 0, std::string_view kind = {},
                                std::size_t limit = maximumLimit) const;
    void clear();

private:
    void execute(const char* sql) const;
    Fields fieldsOf(std::int64_t id, std::string_view section) const;

    sqlite3* db_ = nullptr;
    mutable std::mutex mutex_;
};
