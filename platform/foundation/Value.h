#pragma once

#include "Geometry.h"
#include "NSObject.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

class Value;
class Dictionary;
class ValueArena;

namespace value_storage {

// Memory from a decoded document's arena (see ValueArena), aligned for any value's storage.
void* allocateInArena(ValueArena* arena, std::size_t bytes);

// Where containers keep their elements: the heap, as std::allocator, or the arena of the decoded
// document that holds the container, which frees its memory all at once when the document goes.
// A copy of a container is always on the heap; only the arena's builders place one in the arena,
// and such a container is never changed once built.
template <typename T> class Allocator {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::false_type;
    using propagate_on_container_swap = std::false_type;
    using is_always_equal = std::false_type;

    Allocator() noexcept = default;
    explicit Allocator(ValueArena* arena) noexcept : arena_(arena) {}
    template <typename U> Allocator(const Allocator<U>& other) noexcept : arena_(other.arena_) {}

    T* allocate(std::size_t n) {
        if (!arena_)
            return std::allocator<T>().allocate(n);
        static_assert(alignof(T) <= alignof(void*));
        if (n > static_cast<std::size_t>(-1) / 2 / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(allocateInArena(arena_, n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (!arena_)
            std::allocator<T>().deallocate(p, n);
    }
    Allocator select_on_container_copy_construction() const noexcept { return Allocator(); }

    template <typename U> bool operator==(const Allocator<U>& other) const noexcept {
        return arena_ == other.arena_;
    }

private:
    template <typename> friend class Allocator;
    ValueArena* arena_ = nullptr;
};

// The reference count that keeps a value's storage alive. Atomic, as values decoded on one thread
// are handed to another.
struct Counter {
    mutable std::atomic<std::uint32_t> references{1};
};

// The header in front of every string, buffer, container and box that values refer to. A value's
// reference is counted on the owner: the node itself when it stands alone, or the arena of the
// decoded document that holds it, so that a document costs one count however many values it
// holds.
struct Node : Counter {
    const Counter* owner = this;
};

template <typename T> struct Box : Node {
    template <typename... Arguments>
    explicit Box(Arguments&&... arguments) : payload(std::forward<Arguments>(arguments)...) {}
    T payload;
};

} // namespace value_storage

using Array = std::vector<Value, value_storage::Allocator<Value>>;
using Bytes = std::vector<std::uint8_t>;

// The platform's value objects in one type: the absent value (nil), the shared null marker,
// numbers (booleans, integers and doubles are all numbers, as on the phone), strings, byte
// buffers, arrays, dictionaries with string keys in insertion order, dates, boxed geometry and
// boxed platform objects.
//
// Values are immutable and cheap to copy: containers and strings live in shared storage. To
// change a container, copy it out (`*value.asDictionary()`), change the copy and box it again.
// The storage of a decoded document comes from one arena (see ValueArena); a value copied out
// of the document keeps the whole document alive.
//
// Strings are UTF-8. A lone UTF-16 surrogate (which JSON `\u` escapes can produce) is kept as its
// three-byte generalised UTF-8 form (ED A0 80 to ED BF BF); a high surrogate followed by a low
// one is always stored as the single four-byte sequence of the pair (see utf8AppendCodeUnit).
class Value {
public:
    enum class Kind : std::uint8_t {
        Absent,
        Null,
        Number,
        String,
        Data,
        Array,
        Dictionary,
        Date,
        Geometry,
        Object
    };
    // How a number was made, as the phone's number type reports it: booleans are stored as the
    // 8-bit character type, so the JSON writer can tell them apart from 0 and 1.
    enum class NumberType : std::uint8_t { Boolean, Integer, Double };

    using GeometryBox = std::variant<CGPoint, CGSize, CGRect, CGAffineTransform, CATransform3D>;

    Value() = default; // absent
    Value(const Value& other) noexcept : kind_(other.kind_), numberType_(other.numberType_), u_(other.u_) {
        if (holdsNode())
            u_.node->owner->references.fetch_add(1, std::memory_order_relaxed);
    }
    Value(Value&& other) noexcept
        : kind_(other.kind_), numberType_(other.numberType_), inDocument_(other.inDocument_), u_(other.u_) {
        other.kind_ = Kind::Absent;
        other.inDocument_ = false;
    }
    Value& operator=(const Value& other) noexcept {
        Value copy(other);
        swap(copy);
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        Value moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~Value() {
        if (holdsNode() && !inDocument_)
            releaseNode();
    }

    // The scalar kinds are made inline: parsers make them by the million.
    static Value null() { return Value(Kind::Null, NumberType::Double, 0); }
    static Value boolean(bool b) { return Value(Kind::Number, NumberType::Boolean, b ? 1 : 0); }
    static Value integer(std::int64_t i) { return Value(Kind::Number, NumberType::Integer, i); }
    static Value number(double d) {
        Value v(Kind::Number, NumberType::Double, 0);
        v.u_.d = d;
        return v;
    }
    static Value string(std::string s);
    static Value string(std::string_view s) { return string(std::string(s)); }
    static Value string(const char* s) { return string(std::string(s)); }
    static Value data(Bytes bytes);
    static Value array(::Array items);
    static Value array(std::initializer_list<Value> items) { return array(::Array(items)); }
    static Value dictionary(::Dictionary dictionary);
    static Value date(double secondsSince1970);
    static Value geometry(GeometryBox box);
    static Value object(std::shared_ptr<NSObject> object);

    Kind kind() const { return kind_; }
    bool isAbsent() const { return kind_ == Kind::Absent; }
    explicit operator bool() const { return kind_ != Kind::Absent; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isNumber() const { return kind_ == Kind::Number; }
    bool isBoolean() const { return kind_ == Kind::Number && numberType_ == NumberType::Boolean; }
    bool isString() const { return kind_ == Kind::String; }
    bool isData() const { return kind_ == Kind::Data; }
    bool isArray() const { return kind_ == Kind::Array; }
    bool isDictionary() const { return kind_ == Kind::Dictionary; }
    bool isDate() const { return kind_ == Kind::Date; }
    bool isGeometry() const { return kind_ == Kind::Geometry; }
    bool isObject() const { return kind_ == Kind::Object; }

    // Numbers. Only meaningful when isNumber(); other kinds give 0 / false.
    NumberType numberType() const { return numberType_; }
    double doubleValue() const;
    std::int64_t integerValue() const; // truncates toward zero, saturating
    int intValue() const;              // truncates toward zero, saturating to 32 bits
    bool boolValue() const { return doubleValue() != 0; }

    // Typed access: a null pointer when the value is of another kind.
    const std::string* asString() const { return payloadIf<std::string>(Kind::String); }
    const Bytes* asData() const { return payloadIf<Bytes>(Kind::Data); }
    const ::Array* asArray() const { return payloadIf<::Array>(Kind::Array); }
    inline const ::Dictionary* asDictionary() const;
    const GeometryBox* asGeometry() const;
    const std::shared_ptr<NSObject>& asObject() const;
    template <typename T> std::shared_ptr<T> objectAs() const {
        return std::dynamic_pointer_cast<T>(asObject());
    }

    // Convenience readers for values of an expected kind; the empty form otherwise.
    const std::string& stringValue() const;
    double dateValue() const { return kind_ == Kind::Date ? u_.d : 0; }
    // A scalar's text, as settings and query strings read it: a string as it is, a number as its
    // decimal text (shortest round-trip form, whatever the locale), a Boolean as "1" or "0". None
    // for every other kind.
    std::optional<std::string> scalarText() const;

    // Dictionary member, or absent when this is not a dictionary or has no such key.
    const Value& operator[](std::string_view key) const;

    // The class name the phone platform would report, used in messages.
    std::string className() const;

    // True when both values share the same storage (the same object, not merely equal ones).
    bool isIdenticalTo(const Value& other) const {
        return kind_ == other.kind_ && (holdsNode() ? u_.node == other.u_.node : *this == other);
    }

    // Deep equality, as the platform's isEqual: numbers compare by value.
    bool operator==(const Value& other) const;

private:
    friend class ValueArena;

    Value(Kind kind, NumberType numberType, std::int64_t i) : kind_(kind), numberType_(numberType) {
        u_.i = i;
    }
    Value(Kind kind, const value_storage::Node* node, bool inDocument)
        : kind_(kind), inDocument_(inDocument) {
        u_.node = node;
    }
    template <typename T> static Value boxed(Kind kind, T payload) {
        return Value(kind, new value_storage::Box<T>(std::move(payload)), false);
    }

    bool holdsNode() const {
        constexpr unsigned nodeKinds =
            1u << static_cast<unsigned>(Kind::String) | 1u << static_cast<unsigned>(Kind::Data) |
            1u << static_cast<unsigned>(Kind::Array) | 1u << static_cast<unsigned>(Kind::Dictionary) |
            1u << static_cast<unsigned>(Kind::Geometry) | 1u << static_cast<unsigned>(Kind::Object);
        return (nodeKinds >> static_cast<unsigned>(kind_)) & 1u;
    }
    template <typename T> const T* payloadIf(Kind kind) const {
        return kind_ == kind ? &static_cast<const value_storage::Box<T>*>(u_.node)->payload : nullptr;
    }
    void swap(Value& other) noexcept {
        std::swap(kind_, other.kind_);
        std::swap(numberType_, other.numberType_);
        std::swap(inDocument_, other.inDocument_);
        std::swap(u_, other.u_);
    }
    void releaseNode();
    // Ends the payload of a node this value holds, by its kind, leaving its memory to the caller.
    void destroyPayload() const;

    Kind kind_ = Kind::Absent;
    NumberType numberType_ = NumberType::Double;
    // A reference from inside a decoded document to a node of the same document: it counts
    // nothing and does nothing when it goes, as the arena ends the payloads that need it with the
    // document. Copies are ordinary counted references; only the arena's builders make these.
    bool inDocument_ = false;
    union Storage {
        double d;
        std::int64_t i;
        const value_storage::Node* node;
    } u_{0.0};
};

// A dictionary with string keys that enumerates in insertion order. Setting an existing key
// replaces its value in place; setting the absent value removes the key (as setValue:forKey:).
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;
    using Entries = std::vector<Entry, value_storage::Allocator<Entry>>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);
    // The dictionary that setting each entry in turn would give (a later entry replaces an
    // earlier one with the same key in its place; an absent value removes the key), built without
    // copying the entries when no key repeats.
    static Dictionary withEntries(std::vector<Entry> entries);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    const Value* find(std::string_view key) const;
    const Value& get(std::string_view key) const; // absent when missing
    const Value& operator[](std::string_view key) const { return get(key); }
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    void set(std::string key, Value value);
    void remove(std::string_view key);
    void reserve(std::size_t n) { entries_.reserve(n); }

    std::vector<std::string> keys() const;
    const Entries& entries() const { return entries_; }
    Entries::const_iterator begin() const { return entries_.begin(); }
    Entries::const_iterator end() const { return entries_.end(); }

    bool operator==(const Dictionary& other) const; // same keys with equal values, any order

private:
    friend class ValueArena;
    template <typename> friend struct value_storage::Box;

    // Empty, keeping its entries and index in the given arena's memory.
    explicit Dictionary(value_storage::Allocator<Entry> allocator) : entries_(allocator), index_(allocator) {}

    // Makes the entries what setting each in turn would give (see withEntries).
    void settle();
    long indexOf(std::string_view key) const;
    void rebuildIndex() const;
    // Fills the index for the entries; false, with the index left incomplete, when two of them
    // share a key.
    bool buildIndex() const;

    Entries entries_;
    // Open-addressing hash index (entry number + 1, 0 = empty), built once a dictionary grows past
    // a handful of keys so that lookups and replacing duplicate keys stay linear for big inputs.
    mutable std::vector<std::uint32_t, value_storage::Allocator<std::uint32_t>> index_;
};

const ::Dictionary* Value::asDictionary() const {
    return payloadIf<::Dictionary>(Kind::Dictionary);
}

// Absent value, usable where a reference to "nothing" is returned.
const Value& absentValue();

// Appends one UTF-16 code unit to a UTF-8 string, pairing a low surrogate with a lone high
// surrogate that ends the string (see the note on Value).
void utf8AppendCodeUnit(std::string& s, std::uint16_t unit);

// True when the bytes are well-formed UTF-8 (no lone surrogates, no overlong forms).
bool isValidUTF8(std::string_view bytes);

// True when the string holds a lone surrogate in its generalised UTF-8 form.
bool containsLoneSurrogate(std::string_view s);
