#pragma once

#include "platform/foundation/Geometry.h"

#include <array>
#include <optional>

// A layer transform split into parts that can be animated one by one: translation, a rotation,
// scale and shear, and the perspective column. Interpolating the parts (the rotation along the
// shorter arc) keeps a turning layer rigid where interpolating the sixteen numbers would shrink it
// half-way. The same parts answer the transform's sub-key paths (transform.scale.x,
// transform.rotation.z, ...).
//
// The upper 3 x 3 block is written as L x R, with R a rotation (rows orthonormal, determinant 1)
// and L lower triangular: its diagonal holds the scale factors, below it the shear. A mirroring
// block keeps R a rotation by giving x a negative scale. The perspective column (m14, m24, m34,
// m44) and the translation row (m41, m42, m43) are kept as they are.
class TransformDecomposition {
public:
    using Vector3 = std::array<double, 3>;
    using Matrix3 = std::array<Vector3, 3>;

    // None when the transform flattens some axis (a zero scale) or holds a non-finite number.
    static std::optional<TransformDecomposition> decompose(const CATransform3D& t);
    CATransform3D recompose() const;

    static TransformDecomposition interpolate(const TransformDecomposition& from,
                                              const TransformDecomposition& to, double fraction);

    // Rotation angles about x, y and z, in radians, applied in that order.
    Vector3 eulerAngles() const;
    void setEulerAngles(const Vector3& angles);

    Vector3 scale{1, 1, 1};
    Vector3 shear{0, 0, 0}; // L's (2,1), (3,1) and (3,2) entries
    Matrix3 rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    Vector3 translation{0, 0, 0};
    std::array<double, 4> perspective{0, 0, 0, 1};
};

// Interpolates through the parts when both ends decompose, number by number otherwise.
CATransform3D interpolateTransform(const CATransform3D& from, const CATransform3D& to, double fraction);
