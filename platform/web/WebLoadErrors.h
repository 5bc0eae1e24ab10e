#pragma once

#include "platform/foundation/NSError.h"

#include <string>
#include <string_view>

class NSURLRequest;

// The errors a web view reports for a failed load: NSURLErrorDomain codes with the phone's
// descriptions, and the failing address under "NSErrorFailingURLStringKey".
NSError webLoadError(long code, const NSURLRequest* request);

// The URL-loading code for one of the browser's network error names ("net::ERR_NAME_NOT_RESOLVED"
// and the others); NSURLErrorUnknown for a name without a closer match.
long urlErrorCodeForBrowserError(std::string_view errorText);
