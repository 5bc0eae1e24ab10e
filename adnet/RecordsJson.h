#pragma once

#include "adnet/AdRecorder.h"

#include <string>
#include <vector>

// The records as JSON for tests:
//
//     {"records": [{"id": 3, "time": 1700000000.25, "kind": "click", "ad": "horn-pro",
//                   "method": "POST", "path": "/click/horn-pro", "query": "",
//                   "params": {...}, "param_list": [[name, value], ...], "headers": {...},
//                   "body": "...", "body_size": 57}, ...],
//      "last_id": 3}
//
// "params" and "headers" keep the first value of a repeated name; "param_list" keeps every pair
// in order. Text that is not UTF-8 is shown repaired (see Utf8Text); "body_size" is the size of
// the body as received. "last_id" is the id of the last record listed, or `since` when none is.
class RecordsJson {
public:
    static std::string render(const std::vector<AdRecorder::Record>& records, std::int64_t since);
};
