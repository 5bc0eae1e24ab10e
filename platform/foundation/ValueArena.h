#pragma once

#include "Value.h"

#include <cstddef>
#include <string>

// The storage of one decoded document. Its strings and containers are carved from a few large
// blocks instead of one allocation each, and the document counts references once, for all of
// them: values inside it refer to each other without counting, and a value copied out of it
// keeps the whole document alive. The count is atomic, so a document decoded on one thread can
// be handed to another.
//
// A builder's values may only be stored in containers made by the same arena, or handed out
// through `document`: a value made here and put anywhere else would outlive its storage.
class ValueArena : public value_storage::Counter {
public:
    // Sized for a document decoded from about this many bytes of text. The creator holds one
    // reference, dropped with `release`.
    static ValueArena* create(std::size_t expectedTextBytes);
    void release() const;

    Value string(std::string text) { return make(Value::Kind::String, std::move(text)); }
    Value array(Array items) { return make(Value::Kind::Array, std::move(items)); }
    Value dictionary(Dictionary dictionary) { return make(Value::Kind::Dictionary, std::move(dictionary)); }

    // The finished document's top value as an ordinary counted value (scalars as they are).
    Value document(Value top);

    // Bytes taken from the system for the document's blocks, not counting what its strings and
    // containers allocate themselves.
    std::size_t blockBytes() const { return blockBytes_; }

private:
    friend class Value;
    struct Block;

    explicit ValueArena(std::size_t firstBlockBytes) : nextBlockBytes_(firstBlockBytes) {}
    ~ValueArena();
    static void destroy(const ValueArena* arena);

    template <typename T> Value make(Value::Kind kind, T payload) {
        static_assert(alignof(value_storage::Box<T>) <= kBoxAlignment);
        auto* box = new (allocate(sizeof(value_storage::Box<T>))) value_storage::Box<T>(std::move(payload));
        box->owner = this;
        return Value(kind, box, true);
    }
    // Boxes are carved one after the other; their sizes are multiples of their alignment, so the
    // cursor stays aligned for the next one.
    static constexpr std::size_t kBoxAlignment = alignof(void*);
    void* allocate(std::size_t bytes) {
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
    // Ends the payloads of the whole tree when the document goes.
    Value top_;
};
