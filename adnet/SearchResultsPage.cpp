/*
 * Produces the HTML landing page for a search: a heading, then one of three bodies, chosen by
 * whether a query was given and whether it found results. The title, the query and every result
 * are escaped through RecordsPage::escaped.
 */
#include "adnet/SearchResultsPage.h"

#include "adnet/RecordsPage.h"

std::string SearchResultsPage::render(std::string_view title, std::string_view query,
                                      const std::vector<std::string>& results) {
    // An empty title falls back to the generic heading, which is used for both the title element
    // and the h1.
    std::string heading = RecordsPage::escaped(title.empty() ? std::string_view("Sound search") : title);
    std::string shownQuery = RecordsPage::escaped(query);
    std::string html = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=320"><title>)" +
                       heading + R"(</title>
<style>body { font: 16px sans-serif; margin: 16px; } h1 { font-size: 22px; } li { padding: 4px 0; }</style></head>
<body><h1>)" + heading +
                       "</h1>\n";
    // An empty query takes precedence over the results, so a result list passed with no query is
    // not shown.
    if (query.empty()) {
        html += "<p class=\"none\">Nothing was searched for.</p>\n";
    } else if (results.empty()) {
        html += "<p class=\"none\">No sounds start with <q class=\"query\">" + shownQuery + "</q>.</p>\n";
    } else {
        html += "<p>Sounds that start with <q class=\"query\">" + shownQuery +
                "</q>:</p>\n<ul class=\"results\">\n";
        for (const std::string& result : results)
            html += "<li>" + RecordsPage::escaped(result) + "</li>\n";
        html += "</ul>\n";
    }
    html += "<p><small>A landing page of the local ad network.</small></p></body></html>\n";
    return html;
}
