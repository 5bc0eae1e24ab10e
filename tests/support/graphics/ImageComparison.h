#pragma once

#include "platform/graphics/CGImage.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// How far a rendered image may stray from its reference: each channel of a pixel (premultiplied
// ARGB) may differ by up to `channel`; more than that makes the pixel differ, and at most
// `differingPixels` (a fraction of all pixels) may differ.
struct ImageTolerance {
    int channel = 2;
    double differingPixels = 0.0;
};

// A PNG file as a premultiplied ARGB image (one without alpha is made opaque ARGB), as frames
// are compared; none when it cannot be read.
CGImageRef loadPNGImage(const std::string& path);

// Compares `actual` with the reference PNG at `referencePath` (relative to the source tree, for
// example "tests/platform/graphics/reference/gradient.png"). On a mismatch it writes the actual
// image and a difference image (differing pixels red over a faded copy of the reference) under
// the build directory's "image-differences" folder and names both in the failure message.
//
// With CLATTERBOX_UPDATE_REFERENCES=1 in the environment it writes `actual` as the reference
// instead, and succeeds.
::testing::AssertionResult matchesReferenceImage(const CGImage& actual, std::string_view referencePath,
                                                 ImageTolerance tolerance = {});
