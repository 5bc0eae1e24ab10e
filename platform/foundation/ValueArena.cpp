#include "ValueArena.h"

#include <algorithm>
#include <new>

namespace {

constexpr std::size_t kAlignment = alignof(std::max_align_t);
constexpr std::size_t kSmallestBlock = 512;
constexpr std::size_t kLargestBlock = std::size_t{1} << 20;

std::size_t roundUp(std::size_t n) {
    return (n + kAlignment - 1) & ~(kAlignment - 1);
}

} // namespace

struct alignas(kAlignment) ValueArena::Block {
    Block* next;
};

ValueArena* ValueArena::create(std::size_t expectedTextBytes) {
    // Decoded boxes take about a quarter of the text they come from in typical documents; the
    // blocks grow from there, so a poor guess costs a few more blocks, never a failure.
    std::size_t first = std::clamp(roundUp(expectedTextBytes / 4), kSmallestBlock, kLargestBlock);
    return new ValueArena(first);
}

void ValueArena::release() const {
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        destroy(this);
}

void ValueArena::destroy(const ValueArena* arena) {
    delete arena;
}

ValueArena::~ValueArena() {
    top_ = Value(); // ends the tree's payloads while their blocks are still here
    for (Block* block = blocks_; block;) {
        Block* next = block->next;
        ::operator delete(block);
        block = next;
    }
}

Value ValueArena::document(Value top) {
    if (!top.inDocument_)
        return top;
    top_ = std::move(top);
    return Value(top_); // a counted copy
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
