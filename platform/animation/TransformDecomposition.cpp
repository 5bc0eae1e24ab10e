#include "TransformDecomposition.h"

#include <algorithm>
#include <cmath>

namespace {

using Vector3 = TransformDecomposition::Vector3;
using Matrix3 = TransformDecomposition::Matrix3;
using Quaternion = std::array<double, 4>; // x, y, z, w

double dot(const Vector3& a, const Vector3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vector3 combine(const Vector3& a, const Vector3& b, double bScale) {
    return {a[0] + b[0] * bScale, a[1] + b[1] * bScale, a[2] + b[2] * bScale};
}

double lerp(double a, double b, double f) {
    return a + (b - a) * f;
}

Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

// Rotation matrices act on row vectors (see CATransform3D.h), so they are the transposes of the
// textbook column-vector forms.
Quaternion quaternionFromRotation(const Matrix3& r) {
    double trace = r[0][0] + r[1][1] + r[2][2];
    Quaternion q;
    if (trace > 0) {
        double s = std::sqrt(trace + 1) * 2;
        q = {(r[1][2] - r[2][1]) / s, (r[2][0] - r[0][2]) / s, (r[0][1] - r[1][0]) / s, s / 4};
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        double s = std::sqrt(1 + r[0][0] - r[1][1] - r[2][2]) * 2;
        q = {s / 4, (r[1][0] + r[0][1]) / s, (r[2][0] + r[0][2]) / s, (r[1][2] - r[2][1]) / s};
    } else if (r[1][1] > r[2][2]) {
        double s = std::sqrt(1 + r[1][1] - r[0][0] - r[2][2]) * 2;
        q = {(r[1][0] + r[0][1]) / s, s / 4, (r[2][1] + r[1][2]) / s, (r[2][0] - r[0][2]) / s};
    } else {
        double s = std::sqrt(1 + r[2][2] - r[0][0] - r[1][1]) * 2;
        q = {(r[2][0] + r[0][2]) / s, (r[2][1] + r[1][2]) / s, s / 4, (r[0][1] - r[1][0]) / s};
    }
    return q;
}

Matrix3 rotationFromQuaternion(const Quaternion& q) {
    auto [x, y, z, w] = q;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
             {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
             {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}}};
}

Quaternion slerp(const Quaternion& a, Quaternion b, double f) {
    double cosine = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    if (cosine < 0) {
        cosine = -cosine;
        for (double& c : b)
            c = -c;
    }
    double wa, wb;
    if (cosine > 0.9995) {
        wa = 1 - f;
        wb = f;
    } else {
        double angle = std::acos(std::min(cosine, 1.0));
        double sine = std::sin(angle);
        wa = std::sin((1 - f) * angle) / sine;
        wb = std::sin(f * angle) / sine;
    }
    Quaternion r;
    double length = 0;
    for (int i = 0; i < 4; ++i) {
        r[i] = a[i] * wa + b[i] * wb;
        length += r[i] * r[i];
    }
    length = std::sqrt(length);
    for (double& c : r)
        c /= length;
    return r;
}

Matrix3 axisRotation(int axis, double angle) {
    double c = std::cos(angle), s = std::sin(angle);
    switch (axis) {
    case 0:
        return {{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
    case 1:
        return {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
    default:
        return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
    }
}

} // namespace

std::optional<TransformDecomposition> TransformDecomposition::decompose(const CATransform3D& t) {
    const double all[] = {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
                          t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
    for (double v : all)
        if (!std::isfinite(v))
            return std::nullopt;

    TransformDecomposition d;
    d.translation = {t.m41, t.m42, t.m43};
    d.perspective = {t.m14, t.m24, t.m34, t.m44};

    // Gram-Schmidt on the rows of the 3 x 3 block.
    Vector3 row[3] = {{t.m11, t.m12, t.m13}, {t.m21, t.m22, t.m23}, {t.m31, t.m32, t.m33}};
    constexpr double tiny = 1e-12;
    d.scale[0] = std::sqrt(dot(row[0], row[0]));
    if (!(d.scale[0] > tiny))
        return std::nullopt;
    row[0] = combine({0, 0, 0}, row[0], 1 / d.scale[0]);

    d.shear[0] = dot(row[0], row[1]);
    row[1] = combine(row[1], row[0], -d.shear[0]);
    d.scale[1] = std::sqrt(dot(row[1], row[1]));
    if (!(d.scale[1] > tiny))
        return std::nullopt;
    row[1] = combine({0, 0, 0}, row[1], 1 / d.scale[1]);

    d.shear[1] = dot(row[0], row[2]);
    d.shear[2] = dot(row[1], row[2]);
    row[2] = combine(combine(row[2], row[0], -d.shear[1]), row[1], -d.shear[2]);
    d.scale[2] = std::sqrt(dot(row[2], row[2]));
    if (!(d.scale[2] > tiny))
        return std::nullopt;
    row[2] = combine({0, 0, 0}, row[2], 1 / d.scale[2]);

    if (dot(row[0], cross(row[1], row[2])) < 0) {
        // Mirrored: move the flip into the x scale, which flips the first column of L.
        d.scale[0] = -d.scale[0];
        d.shear[0] = -d.shear[0];
        d.shear[1] = -d.shear[1];
        row[0] = combine({0, 0, 0}, row[0], -1);
    }
    d.rotation = {row[0], row[1], row[2]};
    return d;
}

CATransform3D TransformDecomposition::recompose() const {
    Matrix3 lower{{{scale[0], 0, 0}, {shear[0], scale[1], 0}, {shear[1], shear[2], scale[2]}}};
    Matrix3 a = multiply(lower, rotation);
    return {a[0][0],        a[0][1],        a[0][2],        perspective[0], a[1][0], a[1][1],
            a[1][2],        perspective[1], a[2][0],        a[2][1],        a[2][2], perspective[2],
            translation[0], translation[1], translation[2], perspective[3]};
}

TransformDecomposition TransformDecomposition::interpolate(const TransformDecomposition& from,
                                                           const TransformDecomposition& to,
                                                           double fraction) {
    TransformDecomposition r;
    for (int i = 0; i < 3; ++i) {
        r.scale[i] = lerp(from.scale[i], to.scale[i], fraction);
        r.shear[i] = lerp(from.shear[i], to.shear[i], fraction);
        r.translation[i] = lerp(from.translation[i], to.translation[i], fraction);
    }
    for (int i = 0; i < 4; ++i)
        r.perspective[i] = lerp(from.perspective[i], to.perspective[i], fraction);
    r.rotation = rotationFromQuaternion(
        slerp(quaternionFromRotation(from.rotation), quaternionFromRotation(to.rotation), fraction));
    return r;
}

TransformDecomposition::Vector3 TransformDecomposition::eulerAngles() const {
    // rotation = Rx(x) Ry(y) Rz(z): its first row is (cos y cos z, cos y sin z, -sin y).
    const Matrix3& r = rotation;
    double y = std::asin(std::clamp(-r[0][2], -1.0, 1.0));
    if (std::cos(y) > 1e-9)
        return {std::atan2(r[1][2], r[2][2]), y, std::atan2(r[0][1], r[0][0])};
    // Gimbal lock: x and z turn about the same axis; give it all to x.
    return {std::atan2(-r[2][1], r[1][1]), y, 0};
}

void TransformDecomposition::setEulerAngles(const Vector3& angles) {
    rotation = multiply(multiply(axisRotation(0, angles[0]), axisRotation(1, angles[1])),
                        axisRotation(2, angles[2]));
}

CATransform3D interpolateTransform(const CATransform3D& from, const CATransform3D& to, double fraction) {
    auto a = TransformDecomposition::decompose(from);
    auto b = TransformDecomposition::decompose(to);
    if (a && b)
        return TransformDecomposition::interpolate(*a, *b, fraction).recompose();
    auto numbers = [](const CATransform3D& m) {
        return std::array<double, 16>{m.m11, m.m12, m.m13, m.m14, m.m21, m.m22, m.m23, m.m24,
                                      m.m31, m.m32, m.m33, m.m34, m.m41, m.m42, m.m43, m.m44};
    };
    auto f = numbers(from), t = numbers(to);
    std::array<double, 16> m;
    for (int i = 0; i < 16; ++i)
        m[i] = lerp(f[i], t[i], fraction);
    return {m[0], m[1], m[2],  m[3],  m[4],  m[5],  m[6],  m[7],
            m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]};
}
