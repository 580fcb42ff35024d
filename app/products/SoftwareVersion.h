#pragma once

#include "foundation/text/VString.h"

#include <array>
#include <cstdint>

// The four-part version of a product, a module copy or a catalogue download: major, minor,
// patch and build. Besides ordinary versions it has two states of its own, each written into
// all four parts: none (-2: no version known) and multiple (-1: installed copies disagree).
// A default value is none.
class SoftwareVersion {
public:
    static constexpr int32_t kNonePart = -2;
    static constexpr int32_t kMultiplePart = -1;

    SoftwareVersion() = default;
    SoftwareVersion(int32_t major, int32_t minor, int32_t patch, int32_t build) : parts{major, minor, patch, build} {}

    static SoftwareVersion None() { return SoftwareVersion(); }
    static SoftwareVersion Multiple() { return {kMultiplePart, kMultiplePart, kMultiplePart, kMultiplePart}; }

    // A version as a catalogue entry or a "version.xml" writes it: parts separated by dots.
    // Missing parts read as -1, -1, -1, 0, so "1.2" is (1, 2, -1, 0) and counts as multiple.
    static SoftwareVersion Parse(const VFoundation::SString& text);
    // The "CFBundleVersion" of the bundle at path (an executable inside a bundle's
    // "Contents/MacOS" names its bundle); missing parts read as 0. None when the path is no
    // bundle or its property list has no version.
    static SoftwareVersion ReadFromBundle(const VFoundation::SString& path);

    // "%d.%d.%d.%d" of the four parts; none shows as -2.-2.-2.-2.
    VFoundation::VString ToString() const;
    bool IsNone() const;
    bool IsMultiple() const;

    // True when any part differs.
    bool operator!=(const SoftwareVersion& other) const { return parts != other.parts; }
    bool operator==(const SoftwareVersion& other) const { return parts == other.parts; }
    // Part by part as plain signed numbers, major first; the first part that differs decides.
    bool operator>(const SoftwareVersion& other) const { return parts > other.parts; }

    std::array<int32_t, 4> parts{kNonePart, kNonePart, kNonePart, kNonePart};
};
