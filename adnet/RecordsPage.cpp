/*
 * Builds a static HTML table of recorded requests, one row per record in the order given. Every
 * outside value goes through escaped, which repairs UTF-8 first so the escaping works on whole
 * characters, then replaces the five HTML-special characters. fieldList and timeOfDay format the
 * parameter lists and times that the rows need.
 */
#include "adnet/RecordsPage.h"

#include "adnet/Utf8Text.h"

#include <cstdio>
#include <ctime>

namespace {
std::string fieldList(const AdRecorder::Fields& fields) {
    // No fields produce nothing at all, so the table cell stays empty rather than holding an empty
    // list.
    if (fields.empty())
        return "";
    std::string html = "<dl>";
    for (const auto& [name, value] : fields)
        html += "<dt>" + RecordsPage::escaped(name) + "</dt><dd>" + RecordsPage::escaped(value) + "</dd>";
    return html + "</dl>";
}

std::string timeOfDay(double secondsSince1970) {
    // The cast drops the fraction, and the remainder becomes milliseconds, also truncated:
    // 1700000000.25 gives "22:13:20.250 UTC".
    std::time_t seconds = static_cast<std::time_t>(secondsSince1970);
    std::tm parts{};
    // gmtime_r fills a tm owned by the caller, so concurrent renders do not share the static
    // result that gmtime uses.
    gmtime_r(&seconds, &parts);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d UTC", parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>((secondsSince1970 - static_cast<double>(seconds)) * 1000));
    return text;
}
} // namespace

std::string RecordsPage::escaped(std::string_view text) {
    std::string valid = Utf8Text::repaired(text);
    std::string html;
    html.reserve(valid.size());
    // Working byte by byte is enough because every escaped character is ASCII, and no byte of a
    // multibyte UTF-8 sequence can equal one of them; "a<b" becomes "a&lt;b".
    for (char c : valid) {
        switch (c) {
        case '&':
            html += "&amp;";
            break;
        case '<':
            html += "&lt;";
            break;
        case '>':
            html += "&gt;";
            break;
        case '"':
            html += "&quot;";
            break;
        case '\'':
            html += "&#39;";
            break;
        default:
            html += c;
        }
    }
    return html;
}

std::string RecordsPage::render(const std::vector<AdRecorder::Record>& records) {
    std::string html = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>adnet records</title>
<style>
body { font: 13px sans-serif; margin: 1em; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ccc; padding: 3px 6px; text-align: left; vertical-align: top; }
dl { margin: 0; } dt { font-weight: bold; } dd { margin: 0 0 0 1em; }
pre { margin: 0; white-space: pre-wrap; word-break: break-all; max-width: 40em; }
</style></head><body>
<h1>adnet records</h1>
<p>Every request the local ad network received, oldest first. As JSON: <a href="/_records">/_records</a>.</p>
<table><tr><th>id</th><th>time</th><th>kind</th><th>ad</th><th>request</th><th>parameters</th><th>body</th><th>headers</th></tr>
)";
    for (const AdRecorder::Record& record : records) {
        // The "?" is added only for a non-empty query, so a plain path shows without a dangling
        // question mark.
        html += "<tr><td>" + std::to_string(record.id) + "</td><td>" + timeOfDay(record.time) + "</td><td>" +
                escaped(record.kind) + "</td><td>" + escaped(record.ad) + "</td><td>" +
                escaped(record.method) + " " + escaped(record.path) +
                (record.query.empty() ? "" : "?" + escaped(record.query)) + "</td><td>" +
                fieldList(record.params) + "</td><td><pre>" + escaped(record.body) + "</pre></td><td>" +
                fieldList(record.headers) + "</td></tr>\n";
    }
    html += "</table>\n</body></html>\n";
    return html;
}
