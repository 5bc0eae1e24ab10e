#pragma once

#include "platform/foundation/Value.h"

#include <array>
#include <optional>

// Arithmetic on animated values. Numbers, points, sizes, rectangles and colours (CGColor objects
// or arrays of four numbers) go component by component; transforms through their parts (see
// TransformDecomposition). Values that cannot be blended (different kinds, booleans, images,
// strings) switch from one to the other half-way.

Value interpolateValues(const Value& from, const Value& to, double fraction);
// a + b, for the "by" value of a basic animation; transforms concatenate (a, then b). Absent when
// the two cannot be added.
Value addValues(const Value& a, const Value& b);
// a - b: the value that b added to gives a. Absent when the two cannot be subtracted.
Value subtractValues(const Value& a, const Value& b);

// Red, green, blue and alpha of a colour value: a CGColor or UIColor object, or an array of four
// numbers. None for anything else.
std::optional<std::array<double, 4>> colorComponentsOfValue(const Value& value);
