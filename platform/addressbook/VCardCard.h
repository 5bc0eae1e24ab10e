#pragma once

#include <memory>
#include <string>
#include <vector>

class ABPerson;

// One card of the book file as its logical content lines (BEGIN and END included), and the
// translation between such a card and a person record.
class VCardCard {
public:
    // Bounds on what one card may hold when read.
    static constexpr std::size_t kMaxLines = 4096;

    // The card of a person. A person without a UID gets one first.
    static std::vector<std::string> linesForPerson(ABPerson& person);
    // The person a card describes; none for a card of another kind (a group, a location), which
    // the book keeps as it is without showing it. Lines that do not parse are left out.
    static std::shared_ptr<ABPerson> personFromLines(const std::vector<std::string>& lines);
};
