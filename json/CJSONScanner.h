#pragma once

#include "platform/foundation/NSError.h"
#include "json/CDataScanner.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kCJSONScannerErrorDomain = "CJSONScannerErrorDomain";

// The JSON grammar over the byte scanner, with the ad server's liberties (trailing commas, any
// run of number characters, raw control characters in strings, trailing bytes ignored) and
// restrictions (double-quoted strings only, no '+' in numbers).
//
// Each scan returns whether it matched; a null out-parameter means "not given". A container
// that fails restores the scan location to where it began and reports its own error in place of
// whatever failed inside it.
class CJSONScanner : public CDataScanner {
public:
    enum ErrorCode : long {
        DictionaryStartMissing = -1,
        DictionaryKeyFailed = -2,
        DictionaryKeyNotTerminated = -3,
        DictionaryValueFailed = -4,
        DictionaryPairsNotDelimited = -5,
        ArrayStartMissing = -7,
        ArrayValueFailed = -8,
        ArrayNotTerminated = -9,
        StringNotStarted = -11,
        StringUnicodeNotDecoded = -12,
        StringUnknownEscape = -13,
        NumberMissing = -14,
    };

    // Containers nest at most this deep, which also bounds the scanner's recursion. A container
    // that would open one level deeper fails the container around it as a value that could not
    // be scanned (-8 in an array, -4 in a dictionary), and each enclosing container then reports
    // its own code in turn.
    static constexpr int kMaximumNesting = 512;

    CJSONScanner();
    ~CJSONScanner() override;

    static std::shared_ptr<CJSONScanner> scannerWithData(const Value& data);

    // UTF-16 and UTF-32 text (told apart by the zero bytes among the first four) is transcoded to
    // UTF-8 first; text that does not decode leaves the scanner without data.
    void setData(const Value& data) override;

    // Any value. A byte that starts no value (or a misspelt literal) matches with the absent
    // value and consumes nothing but the white space before it.
    bool scanJSONObject(Value* outObject, std::optional<NSError>* error);
    bool scanJSONDictionary(Value* outDictionary, std::optional<NSError>* error);
    bool scanJSONArray(Value* outArray, std::optional<NSError>* error);
    bool scanJSONStringConstant(Value* outString, std::optional<NSError>* error);
    bool scanJSONNumberConstant(Value* outNumber, std::optional<NSError>* error);
    bool scanNotQuoteCharactersIntoString(std::string* intoString);

    static std::string messageForCode(long code);

private:
    struct Scratch;
    class FastReader;

    bool scanObject(Value& out, std::optional<NSError>* error, Scratch& scratch, int depth);
    bool scanDictionary(Value& out, std::optional<NSError>* error, Scratch& scratch, int depth);
    bool scanArray(Value& out, std::optional<NSError>* error, Scratch& scratch, int depth);
    // 0, or the string error code with the scan location restored.
    long scanStringText(std::string& text);
    // The value at the cursor read in one pass (see FastReader): true with the cursor moved past
    // it, false with nothing changed when the text holds an error.
    bool readFast(Value& out, int container);
};
