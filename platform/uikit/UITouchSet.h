#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

class UITouch;

// The touches of one responder call, in the order they came: a set in that no touch appears
// twice.
class UITouchSet {
public:
    UITouchSet() = default;
    UITouchSet(std::initializer_list<std::shared_ptr<UITouch>> touches) {
        for (const auto& touch : touches)
            add(touch);
    }

    void add(const std::shared_ptr<UITouch>& touch) {
        if (touch && !contains(touch))
            touches_.push_back(touch);
    }
    bool contains(const std::shared_ptr<UITouch>& touch) const {
        return std::find(touches_.begin(), touches_.end(), touch) != touches_.end();
    }
    // One of the touches (the first); null for an empty set.
    std::shared_ptr<UITouch> anyObject() const { return touches_.empty() ? nullptr : touches_.front(); }
    std::size_t count() const { return touches_.size(); }
    bool empty() const { return touches_.empty(); }

    auto begin() const { return touches_.begin(); }
    auto end() const { return touches_.end(); }

private:
    std::vector<std::shared_ptr<UITouch>> touches_;
};
