#include "Value.h"

#include "ValueArena.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const std::string& emptyString() {
    static const std::string empty;
    return empty;
}

const std::shared_ptr<NSObject>& noObject() {
    static const std::shared_ptr<NSObject> none;
    return none;
}

std::int64_t saturatingTruncate(double d, std::int64_t lo, std::int64_t hi) {
    if (std::isnan(d))
        return 0;
    if (d <= static_cast<double>(lo))
        return lo;
    if (d >= static_cast<double>(hi))
        return hi;
    return static_cast<std::int64_t>(d);
}

// Keys are short and are hashed for every member of every big dictionary a reply holds: a
// multiply-mix over eight-byte words costs a few instructions per key where the library's string
// hash costs a call and a loop. Only this dictionary's index sees the hash.
std::uint64_t loadWord(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

std::uint32_t loadHalfWord(const char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

__extension__ using Wide = unsigned __int128;

std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    Wide product = static_cast<Wide>(a ^ 0xa0761d6478bd642full) * (b ^ 0xe7037ed1a0b428dbull);
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

std::size_t hashKey(std::string_view key) {
    const char* p = key.data();
    std::size_t n = key.size();
    std::uint64_t h = n;
    while (n > 16) {
        h = mix(loadWord(p) ^ h, loadWord(p + 8));
        p += 16;
        n -= 16;
    }
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (n >= 8) {
        // The two words overlap when the tail is shorter than 16 bytes.
        a = loadWord(p);
        b = loadWord(p + n - 8);
    } else if (n >= 4) {
        a = loadHalfWord(p);
        b = loadHalfWord(p + n - 4);
    } else if (n > 0) {
        a = (static_cast<std::uint64_t>(static_cast<unsigned char>(p[0])) << 16) |
            (static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8) |
            static_cast<unsigned char>(p[n - 1]);
    }
    return mix(a ^ h, b ^ (h << 32));
}

} // namespace

const Value& absentValue() {
    static const Value absent;
    return absent;
}

Value Value::string(std::string s) {
    return boxed(Kind::String, std::move(s));
}

Value Value::data(Bytes bytes) {
    return boxed(Kind::Data, std::move(bytes));
}

Value Value::array(::Array items) {
    return boxed(Kind::Array, std::move(items));
}

Value Value::dictionary(::Dictionary dictionary) {
    return boxed(Kind::Dictionary, std::move(dictionary));
}

Value Value::date(double secondsSince1970) {
    Value v;
    v.kind_ = Kind::Date;
    v.u_.d = secondsSince1970;
    return v;
}

Value Value::geometry(GeometryBox box) {
    return boxed(Kind::Geometry, box);
}

Value Value::object(std::shared_ptr<NSObject> object) {
    if (!object)
        return Value();
    return boxed(Kind::Object, std::move(object));
}

namespace {

template <typename T> void endPayload(const value_storage::Node* node) {
    const_cast<value_storage::Box<T>*>(static_cast<const value_storage::Box<T>*>(node))->~Box();
}

} // namespace

void Value::destroyPayload() const {
    switch (kind_) {
    case Kind::String:
        endPayload<std::string>(u_.node);
        break;
    case Kind::Data:
        endPayload<Bytes>(u_.node);
        break;
    case Kind::Array:
        endPayload<::Array>(u_.node);
        break;
    case Kind::Dictionary:
        endPayload<::Dictionary>(u_.node);
        break;
    case Kind::Geometry:
        endPayload<GeometryBox>(u_.node);
        break;
    case Kind::Object:
        endPayload<std::shared_ptr<NSObject>>(u_.node);
        break;
    default:
        break;
    }
}

void Value::releaseNode() {
    const value_storage::Node* node = u_.node;
    if (node->owner->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (node->owner != node) {
        ValueArena::destroy(static_cast<const ValueArena*>(node->owner));
        return;
    }
    destroyPayload();
    ::operator delete(const_cast<value_storage::Node*>(node));
}

double Value::doubleValue() const {
    if (kind_ != Kind::Number)
        return 0;
    return numberType_ == NumberType::Double ? u_.d : static_cast<double>(u_.i);
}

std::int64_t Value::integerValue() const {
    if (kind_ != Kind::Number)
        return 0;
    if (numberType_ != NumberType::Double)
        return u_.i;
    return saturatingTruncate(u_.d, std::numeric_limits<std::int64_t>::min(),
                              std::numeric_limits<std::int64_t>::max());
}

int Value::intValue() const {
    if (kind_ != Kind::Number)
        return 0;
    double d = doubleValue();
    return static_cast<int>(
        saturatingTruncate(d, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

const Value::GeometryBox* Value::asGeometry() const {
    return payloadIf<GeometryBox>(Kind::Geometry);
}

const std::shared_ptr<NSObject>& Value::asObject() const {
    const std::shared_ptr<NSObject>* object = payloadIf<std::shared_ptr<NSObject>>(Kind::Object);
    return object ? *object : noObject();
}

const std::string& Value::stringValue() const {
    const std::string* s = asString();
    return s ? *s : emptyString();
}

const Value& Value::operator[](std::string_view key) const {
    const ::Dictionary* d = asDictionary();
    return d ? d->get(key) : absentValue();
}

std::string Value::className() const {
    switch (kind_) {
    case Kind::Absent:
        return "nil";
    case Kind::Null:
        return "NSNull";
    case Kind::Number:
        return "NSNumber";
    case Kind::String:
        return "NSString";
    case Kind::Data:
        return "NSData";
    case Kind::Array:
        return "NSArray";
    case Kind::Dictionary:
        return "NSDictionary";
    case Kind::Date:
        return "NSDate";
    case Kind::Geometry:
        return "NSValue";
    case Kind::Object:
        return asObject()->className();
    }
    return "NSObject";
}

bool Value::operator==(const Value& other) const {
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case Kind::Absent:
    case Kind::Null:
        return true;
    case Kind::Number:
        if (numberType_ != NumberType::Double && other.numberType_ != NumberType::Double)
            return u_.i == other.u_.i;
        return doubleValue() == other.doubleValue();
    case Kind::Date:
        return u_.d == other.u_.d;
    case Kind::String:
        return *asString() == *other.asString();
    case Kind::Data:
        return *asData() == *other.asData();
    case Kind::Array:
        return *asArray() == *other.asArray();
    case Kind::Dictionary:
        return *asDictionary() == *other.asDictionary();
    case Kind::Geometry:
        return *asGeometry() == *other.asGeometry();
    case Kind::Object:
        return asObject() == other.asObject();
    }
    return false;
}

// ---- Dictionary

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries)
        set(e.first, e.second);
}

namespace {
constexpr std::size_t kIndexThreshold = 8;
}

void Dictionary::rebuildIndex() const {
    buildIndex(); // complete: set() never stores a key twice
}

bool Dictionary::buildIndex() const {
    index_.clear();
    if (entries_.size() <= kIndexThreshold)
        return true;
    std::size_t capacity = 16;
    while (capacity < entries_.size() * 2)
        capacity *= 2;
    index_.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::string& key = entries_[i].first;
        std::size_t slot = hashKey(key) & mask;
        for (; index_[slot] != 0; slot = (slot + 1) & mask)
            if (entries_[index_[slot] - 1].first == key)
                return false;
        index_[slot] = static_cast<std::uint32_t>(i + 1);
    }
    return true;
}

Dictionary Dictionary::withEntries(std::vector<Entry> entries) {
    Dictionary dictionary;
    dictionary.entries_.assign(std::make_move_iterator(entries.begin()),
                               std::make_move_iterator(entries.end()));
    dictionary.settle();
    return dictionary;
}

void Dictionary::settle() {
    Entries& stored = entries_;
    bool plain = true;
    for (const Entry& entry : stored)
        plain = plain && !entry.second.isAbsent();
    if (plain && stored.size() <= kIndexThreshold) {
        index_.clear();
        for (std::size_t i = 1; plain && i < stored.size(); ++i)
            for (std::size_t j = 0; plain && j < i; ++j)
                plain = stored[i].first != stored[j].first;
    } else if (plain) {
        plain = buildIndex();
    }
    if (plain)
        return;
    // A repeated key or a removal: replay the entries one by one, as rare as it is. The replay
    // keeps the entries where they were kept (the heap or the document's arena).
    Entries pending(std::make_move_iterator(stored.begin()), std::make_move_iterator(stored.end()),
                    stored.get_allocator());
    stored.clear();
    index_.clear();
    for (Entry& entry : pending)
        set(std::move(entry.first), std::move(entry.second));
}

long Dictionary::indexOf(std::string_view key) const {
    if (entries_.size() <= kIndexThreshold) {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == key)
                return static_cast<long>(i);
        return -1;
    }
    if (index_.empty())
        rebuildIndex();
    std::size_t mask = index_.size() - 1;
    for (std::size_t slot = hashKey(key) & mask; index_[slot] != 0; slot = (slot + 1) & mask) {
        std::uint32_t i = index_[slot] - 1;
        if (entries_[i].first == key)
            return static_cast<long>(i);
    }
    return -1;
}

const Value* Dictionary::find(std::string_view key) const {
    long i = indexOf(key);
    return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)].second;
}

const Value& Dictionary::get(std::string_view key) const {
    const Value* v = find(key);
    return v ? *v : absentValue();
}

void Dictionary::set(std::string key, Value value) {
    long i = indexOf(key);
    if (value.isAbsent()) {
        if (i >= 0)
            remove(key);
        return;
    }
    if (i >= 0) {
        entries_[static_cast<std::size_t>(i)].second = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    if (entries_.size() > kIndexThreshold) {
        if (index_.empty() || entries_.size() * 2 > index_.size()) {
            rebuildIndex();
        } else {
            std::size_t mask = index_.size() - 1;
            std::size_t slot = hashKey(entries_.back().first) & mask;
            while (index_[slot] != 0)
                slot = (slot + 1) & mask;
            index_[slot] = static_cast<std::uint32_t>(entries_.size());
        }
    }
}

void Dictionary::remove(std::string_view key) {
    long i = indexOf(key);
    if (i < 0)
        return;
    entries_.erase(entries_.begin() + i);
    index_.clear(); // rebuilt on the next lookup
}

std::vector<std::string> Dictionary::keys() const {
    std::vector<std::string> result;
    result.reserve(entries_.size());
    for (const Entry& e : entries_)
        result.push_back(e.first);
    return result;
}

bool Dictionary::operator==(const Dictionary& other) const {
    if (size() != other.size())
        return false;
    for (const Entry& e : entries_) {
        const Value* v = other.find(e.first);
        if (!v || !(*v == e.second))
            return false;
    }
    return true;
}

// ---- UTF-8 helpers

void utf8AppendCodeUnit(std::string& s, std::uint16_t unit) {
    std::uint32_t cp = unit;
    if (unit >= 0xDC00 && unit <= 0xDFFF && s.size() >= 3) {
        auto b0 = static_cast<unsigned char>(s[s.size() - 3]);
        auto b1 = static_cast<unsigned char>(s[s.size() - 2]);
        auto b2 = static_cast<unsigned char>(s[s.size() - 1]);
        if (b0 == 0xED && b1 >= 0xA0 && b1 <= 0xAF) {
            std::uint32_t high = 0xD000u | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
            s.resize(s.size() - 3);
            cp = 0x10000u + ((high - 0xD800u) << 10) + (unit - 0xDC00u);
        }
    }
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool isValidUTF8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = p + bytes.size();
    auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (p < end) {
        // Fast path over ASCII, eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            if (chunk & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // The lead byte bounds the second byte where the plain continuation range would let an
        // overlong form, a surrogate or a code point past U+10FFFF through.
        if (c < 0xC2)
            return false;
        if (c < 0xE0) {
            if (end - p < 2 || !continuation(p[1]))
                return false;
            p += 2;
        } else if (c < 0xF0) {
            if (end - p < 3 || !continuation(p[1]) || !continuation(p[2]) || (c == 0xE0 && p[1] < 0xA0) ||
                (c == 0xED && p[1] >= 0xA0))
                return false;
            p += 3;
        } else if (c < 0xF5) {
            if (end - p < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3]) ||
                (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90))
                return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

bool containsLoneSurrogate(std::string_view s) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) == 0xED && static_cast<unsigned char>(s[i + 1]) >= 0xA0)
            return true;
    }
    return false;
}

std::optional<std::string> Value::scalarText() const {
    if (const std::string* text = asString())
        return *text;
    if (!isNumber())
        return std::nullopt;
    switch (numberType()) {
    case NumberType::Boolean:
        return boolValue() ? "1" : "0";
    case NumberType::Integer:
        return std::to_string(integerValue());
    case NumberType::Double:
        break;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, doubleValue());
    if (result.ec != std::errc())
        return std::nullopt;
    return std::string(buffer, result.ptr);
}
