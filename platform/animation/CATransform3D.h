#pragma once

#include "platform/foundation/Geometry.h"

// The layer transform's functions. Transforms act on row vectors, as on the phone: a point
// (x, y, z, 1) is multiplied on the left, so the translation sits in m41, m42, m43 and
// CATransform3DConcat(a, b) applies a first, then b.

bool CATransform3DIsIdentity(const CATransform3D& t);
bool CATransform3DEqualToTransform(const CATransform3D& a, const CATransform3D& b);

CATransform3D CATransform3DMakeTranslation(CGFloat tx, CGFloat ty, CGFloat tz);
CATransform3D CATransform3DMakeScale(CGFloat sx, CGFloat sy, CGFloat sz);
// Rotation by angle radians about the vector (x, y, z); a zero vector gives the identity.
CATransform3D CATransform3DMakeRotation(CGFloat angle, CGFloat x, CGFloat y, CGFloat z);

CATransform3D CATransform3DTranslate(const CATransform3D& t, CGFloat tx, CGFloat ty, CGFloat tz);
CATransform3D CATransform3DScale(const CATransform3D& t, CGFloat sx, CGFloat sy, CGFloat sz);
CATransform3D CATransform3DRotate(const CATransform3D& t, CGFloat angle, CGFloat x, CGFloat y, CGFloat z);
CATransform3D CATransform3DConcat(const CATransform3D& a, const CATransform3D& b);
// The inverse, or t itself when it has none.
CATransform3D CATransform3DInvert(const CATransform3D& t);

CATransform3D CATransform3DMakeAffineTransform(const CGAffineTransform& m);
bool CATransform3DIsAffine(const CATransform3D& t);
// The 2-D part (m11, m12, m21, m22, m41, m42); meaningful when CATransform3DIsAffine.
CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D& t);
