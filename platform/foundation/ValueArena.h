#pragma once

#include "Value.h"

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The storage of one decoded document. Its strings and containers are carved from a few large
// blocks instead of one allocation each, and the document counts references once, for all of
// them: values inside it refer to each other without counting, and a value copied out of it
// keeps the whole document alive. The count is atomic, so a document decoded on one thread can
// be handed to another.
//
// A builder's values may only be stored in containers made by the same arena, or handed out
// through `document`: a value made here and put anywhere else would outlive its storage.
//
// When the document goes, only the payloads that hold memory of their own (a long string, a
// container on the heap, a counted reference) are ended, from a list the builders keep; the rest
// of the tree goes with the blocks, without a walk over it.
class ValueArena : public value_storage::Counter {
public:
    // Sized for a document decoded from about this many bytes of text. The creator holds one
    // reference, dropped with `release`.
    static ValueArena* create(std::size_t expectedTextBytes);
    void release() const;

    Value string(std::string text) { return make(Value::Kind::String, std::move(text)); }
    Value array(Array items) { return make(Value::Kind::Array, std::move(items)); }
    Value dictionary(Dictionary dictionary) { return make(Value::Kind::Dictionary, std::move(dictionary)); }

    // The same, made in place in the arena's memory from their parts: the string from its bytes,
    // the array from elements moved in, the dictionary from members in text order (see
    // Dictionary::withEntries), their keys copied and their values moved in. The elements and
    // entries are kept in the arena too.
    using Member = std::pair<std::string_view, Value>;
    Value string(const char* bytes, std::size_t length);
    Value array(Value* first, Value* last);
    Value dictionary(Member* first, Member* last);

    // The finished document's top value as an ordinary counted value (scalars as they are).
    Value document(Value top);

    // Bytes taken from the system for the document's blocks, not counting what its strings and
    // containers allocate themselves.
    std::size_t blockBytes() const { return blockBytes_; }

private:
    friend class Value;
    friend void* value_storage::allocateInArena(ValueArena* arena, std::size_t bytes);
    struct Block;
    // A payload that holds memory of its own, to be ended when the document goes.
    struct Owned {
        const value_storage::Node* node;
        Value::Kind kind;
    };

    ValueArena(std::size_t firstBlockBytes, std::size_t ownedCapacity) : nextBlockBytes_(firstBlockBytes) {
        owned_.reserve(ownedCapacity);
    }
    // True when the value holds a counted reference, which its container must release.
    static bool counted(const Value& value);
    ~ValueArena();
    static void destroy(const ValueArena* arena);

    template <typename T> Value make(Value::Kind kind, T payload) {
        Value value = emplace<T>(kind, std::move(payload));
        // Such a payload may hold anything: it is ended with the document.
        owned_.push_back({value.u_.node, kind});
        return value;
    }
    template <typename T, typename... Arguments> Value emplace(Value::Kind kind, Arguments&&... arguments) {
        static_assert(alignof(value_storage::Box<T>) <= kAlignment);
        auto* box = new (allocate(sizeof(value_storage::Box<T>)))
            value_storage::Box<T>(std::forward<Arguments>(arguments)...);
        box->owner = this;
        return Value(kind, box, true);
    }
    // Pieces are carved one after the other, each rounded up to the alignment, so the cursor
    // stays aligned for the next one.
    static constexpr std::size_t kAlignment = alignof(void*);
    void* allocate(std::size_t bytes) {
        bytes = (bytes + kAlignment - 1) & ~(kAlignment - 1);
        if (static_cast<std::size_t>(limit_ - cursor_) < bytes)
            addBlock(bytes);
        void* memory = cursor_;
        cursor_ += bytes;
        return memory;
    }
    void addBlock(std::size_t bytes);

    Block* blocks_ = nullptr;
    char* cursor_ = nullptr;
    char* limit_ = nullptr;
    std::size_t nextBlockBytes_;
    std::size_t blockBytes_ = 0;
    std::vector<Owned> owned_;
};
