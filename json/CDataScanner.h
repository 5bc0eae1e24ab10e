#pragma once

#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A forward-moving cursor over an immutable byte buffer. A character here is one byte; runs that
// are cut out as strings are decoded as UTF-8. Operations that match move the cursor; those that
// do not leave it where it was. At the end of the data the current byte reads as 0.
//
// A run that is not valid UTF-8 still moves the cursor but yields no string: the out-parameter
// is then left as it was.
class CDataScanner {
public:
    CDataScanner();
    virtual ~CDataScanner();
    CDataScanner(const CDataScanner&) = delete;
    CDataScanner& operator=(const CDataScanner&) = delete;

    static std::shared_ptr<CDataScanner> scannerWithData(const Value& data);

    // A byte buffer, or anything else for none. Giving the buffer already held changes nothing.
    virtual void setData(const Value& data);
    const Value& data() const { return data_; }

    std::uint32_t scanLocation() const { return static_cast<std::uint32_t>(current_ - start_); }
    // Offsets past the end are taken as the end.
    void setScanLocation(std::uint32_t location);
    bool isAtEnd() const { return current_ >= end_; }

    std::uint16_t currentCharacter() const { return current_ < end_ ? *current_ : 0; }
    bool scanCharacter(std::uint16_t c) {
        if (current_ < end_ && *current_ == c) {
            ++current_;
            return true;
        }
        return false;
    }
    std::uint16_t scanCharacter();

    bool scanUTF8String(const char* text, std::string* intoString);
    bool scanString(const std::string& text, std::string* intoString);
    bool scanCharactersFromSet(const NSCharacterSet& set, std::string* intoString);
    bool scanUpToCharactersFromSet(const NSCharacterSet& set, std::string* intoString);
    bool scanUpToString(const std::string& text, std::string* intoString);
    // Always a double-flavoured number, also for integral text.
    bool scanNumber(Value* number);
    void skipWhitespace() {
        if (current_ < end_ && isWhitespace(*current_))
            skipWhitespaceRun();
    }
    std::optional<std::string> remainingString() const;

    const NSCharacterSet& doubleCharacters() const { return doubleCharacters_; }
    void setDoubleCharacters(NSCharacterSet set) {
        doubleCharacters_ = std::move(set);
        plainDoubleCharacters_ = false;
    }

    // The double value of the longest leading decimal number of the text, 0 when there is none;
    // never depends on the process locale.
    static double doubleValueOf(const char* begin, const char* end);

protected:
    void skipWhitespaceRun();
    // The end of the white space from p (runs of spaces many bytes at a time).
    static const std::uint8_t* skipWhitespaceFrom(const std::uint8_t* p, const std::uint8_t* end);

    template <typename Scanner> static std::shared_ptr<Scanner> makeWithData(const Value& data) {
        // setData runs after construction so that a subclass's override is the one called.
        auto scanner = std::make_shared<Scanner>();
        scanner->setData(data);
        return scanner;
    }

    // White space as the C library classifies it in the "C" locale: space, tab, line feed,
    // vertical tab, form feed, carriage return. Bytes from 0x80 never are.
    static bool isWhitespace(std::uint8_t byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }
    // Stores the bytes as a string when they are valid UTF-8; leaves the string alone otherwise.
    static void storeUTF8(const std::uint8_t* begin, const std::uint8_t* end, std::string* intoString);
    // The plain decimal text at p (see scanPlainDecimal) read into `number`; the end of the text,
    // or null when it is not plain.
    static const std::uint8_t* readPlainDecimal(const std::uint8_t* p, const std::uint8_t* end,
                                                double& number);

    Value data_;
    const std::uint8_t* start_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    const std::uint8_t* current_ = nullptr;
    std::size_t length_ = 0;
    NSCharacterSet doubleCharacters_;
    // Still the decimal alphabet set up at construction, which scanNumber reads in one pass.
    bool plainDoubleCharacters_ = true;

private:
    // The number at the cursor when it is plain decimal text that ends the run of number
    // characters; false, with nothing moved, for anything else.
    bool scanPlainDecimal(Value* number);
};
