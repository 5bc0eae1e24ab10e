#pragma once

#include "platform/foundation/Value.h"

// Facts about a tree the JSON deserializer produced, gathered in one walk that uses no recursion,
// so that a deep tree cannot overflow the fuzz target's own stack.
class DecodedTree {
public:
    explicit DecodedTree(const Value& root);

    // Only what JSON decodes to: dictionaries, arrays, strings, the null marker, booleans (0 or 1)
    // and double-flavoured numbers; no absent value inside a container; every string and key is
    // UTF-8 in which unpaired surrogates may stand, but never a surrogate pair split in two.
    bool holdsOnlyJSONValues() const { return holdsOnlyJSONValues_; }

    // What the writer cannot write back as text the reader reads to the same tree.
    bool hasLoneSurrogate() const { return hasLoneSurrogate_; }
    bool hasNonFiniteNumber() const { return hasNonFiniteNumber_; }

private:
    void inspectString(const std::string& s);

    bool holdsOnlyJSONValues_ = true;
    bool hasLoneSurrogate_ = false;
    bool hasNonFiniteNumber_ = false;
};
