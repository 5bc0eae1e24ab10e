/*
 * Turns recorded requests into one JSON document by building a Value tree and handing it to
 * JsonWriter, which does all escaping and UTF-8 repair. Each record becomes a dictionary whose
 * parameters appear twice: once collapsed by name and once as the full ordered list of pairs.
 */
#include "adnet/RecordsJson.h"

#include "adnet/JsonWriter.h"

#include "platform/foundation/Value.h"

namespace {
Value firstOfEachName(const AdRecorder::Fields& fields) {
    Dictionary dictionary;
    for (const auto& [name, value] : fields) {
        // Only the first occurrence of a name is set; a later "a=2" after "a=1" is dropped here
        // but kept by pairs.
        if (!dictionary.contains(name))
            dictionary.set(name, Value::string(value));
    }
    return Value::dictionary(std::move(dictionary));
}

Value pairs(const AdRecorder::Fields& fields) {
    Array list;
    for (const auto& [name, value] : fields)
        list.push_back(Value::array({Value::string(name), Value::string(value)}));
    return Value::array(std::move(list));
}
} // namespace

std::string RecordsJson::render(const std::vector<AdRecorder::Record>& records, std::int64_t since) {
    Array list;
    for (const AdRecorder::Record& record : records) {
        Dictionary entry;
        entry.set("id", Value::integer(record.id));
        entry.set("time", Value::number(record.time));
        entry.set("kind", Value::string(record.kind));
        entry.set("ad", Value::string(record.ad));
        entry.set("method", Value::string(record.method));
        entry.set("path", Value::string(record.path));
        entry.set("query", Value::string(record.query));
        entry.set("params", firstOfEachName(record.params));
        entry.set("param_list", pairs(record.params));
        entry.set("headers", firstOfEachName(record.headers));
        entry.set("body", Value::string(record.body));
        // This is counted from the stored bytes before any repair, so it can differ from the
        // length of the shown "body" text, where one invalid byte shows as three.
        entry.set("body_size", Value::integer(static_cast<std::int64_t>(record.body.size())));
        list.push_back(Value::dictionary(std::move(entry)));
    }
    Dictionary document;
    document.set("records", Value::array(std::move(list)));
    // The id comes from the last element of the vector as given, not from the largest id.
    document.set("last_id", Value::integer(records.empty() ? since : records.back().id));
    return JsonWriter::write(Value::dictionary(std::move(document)));
}
