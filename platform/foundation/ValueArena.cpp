#include "ValueArena.h"

#include <algorithm>
#include <new>
#include <tuple>

namespace {

constexpr std::size_t kBlockAlignment = alignof(std::max_align_t);
constexpr std::size_t kSmallestBlock = 512;
constexpr std::size_t kLargestBlock = std::size_t{1} << 20;

std::size_t roundUp(std::size_t n) {
    return (n + kBlockAlignment - 1) & ~(kBlockAlignment - 1);
}

// True when a string keeps its characters outside itself, on the heap.
bool ownsMemory(const std::string& s) {
    // Not constexpr: an empty string's capacity is not a constant expression for every compiler.
    const std::size_t inlineCapacity = std::string().capacity();
    return s.capacity() > inlineCapacity;
}

} // namespace

void* value_storage::allocateInArena(ValueArena* arena, std::size_t bytes) {
    return arena->allocate(bytes);
}

struct alignas(kBlockAlignment) ValueArena::Block {
    Block* next;
};

ValueArena* ValueArena::create(std::size_t expectedTextBytes) {
    // A decoded document's boxes and container elements take about half of the text they come
    // from in typical documents; the blocks grow from there, so a poor guess costs a few more
    // blocks, never a failure.
    std::size_t first = std::clamp(roundUp(expectedTextBytes / 2), kSmallestBlock, kLargestBlock);
    // Long strings, which are what the list of owned payloads mostly holds, come about once in a
    // few hundred bytes of text that holds them; the list grows past that if it must.
    return new ValueArena(first, std::max<std::size_t>(8, expectedTextBytes / 512));
}

void ValueArena::release() const {
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        destroy(this);
}

void ValueArena::destroy(const ValueArena* arena) {
    delete arena;
}

ValueArena::~ValueArena() {
    // The values inside the tree end nothing themselves; what holds memory of its own is ended
    // here while the blocks are still there.
    for (const Owned& owned : owned_) {
        Value holder(owned.kind, owned.node, true);
        holder.destroyPayload();
    }
    for (Block* block = blocks_; block;) {
        Block* next = block->next;
        ::operator delete(block);
        block = next;
    }
}

bool ValueArena::counted(const Value& value) {
    return value.holdsNode() && !value.inDocument_;
}

Value ValueArena::string(const char* bytes, std::size_t length) {
    Value value = emplace<std::string>(Value::Kind::String, bytes, length);
    if (ownsMemory(*value.asString()))
        owned_.push_back({value.u_.node, Value::Kind::String});
    return value;
}

Value ValueArena::array(Value* first, Value* last) {
    Value value = emplace<Array>(Value::Kind::Array, std::make_move_iterator(first),
                                 std::make_move_iterator(last), value_storage::Allocator<Value>(this));
    const Array& items = *value.asArray();
    if (std::any_of(items.begin(), items.end(), counted))
        owned_.push_back({value.u_.node, Value::Kind::Array});
    return value;
}

Value ValueArena::dictionary(Member* first, Member* last) {
    Value value =
        emplace<Dictionary>(Value::Kind::Dictionary, value_storage::Allocator<Dictionary::Entry>(this));
    // Still being built: the dictionary is the builder's own until the value is handed out.
    auto& dictionary = const_cast<Dictionary&>(*value.asDictionary());
    dictionary.entries_.reserve(static_cast<std::size_t>(last - first));
    for (Member* member = first; member != last; ++member)
        dictionary.entries_.emplace_back(std::piecewise_construct,
                                         std::forward_as_tuple(member->first.data(), member->first.size()),
                                         std::forward_as_tuple(std::move(member->second)));
    dictionary.settle();
    for (const Dictionary::Entry& entry : dictionary.entries_) {
        if (ownsMemory(entry.first) || counted(entry.second)) {
            owned_.push_back({value.u_.node, Value::Kind::Dictionary});
            break;
        }
    }
    return value;
}

Value ValueArena::document(Value top) {
    if (!top.inDocument_)
        return top;
    return Value(top); // a counted copy
}

void ValueArena::addBlock(std::size_t bytes) {
    std::size_t size = std::max(nextBlockBytes_, roundUp(bytes) + sizeof(Block));
    auto* block = static_cast<Block*>(::operator new(size));
    block->next = blocks_;
    blocks_ = block;
    cursor_ = reinterpret_cast<char*>(block + 1);
    limit_ = reinterpret_cast<char*>(block) + size;
    blockBytes_ += size;
    nextBlockBytes_ = std::min(nextBlockBytes_ * 2, kLargestBlock);
}
