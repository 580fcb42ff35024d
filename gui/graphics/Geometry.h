#pragma once

// The framework's geometry values: points, sizes and rectangles over int (control bounds,
// events, invalidation, skins) or float (what finally reaches the drawing interface).
// Coordinates grow to the right and downwards; a rectangle's right edge x + w and bottom edge
// y + h lie outside it, and a rectangle with w <= 0 or h <= 0 is empty.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace VCtrl {

namespace GeometryDetail {

// Edges of integer rectangles are computed in 64 bits, so x + w never overflows, whatever a
// skin or a caller put into x and w; results are narrowed back with saturation.
template <class T>
using Wide = std::conditional_t<std::is_integral_v<T>, int64_t, T>;

template <class T>
constexpr T Narrow(Wide<T> value)
{
    if constexpr (std::is_integral_v<T>) {
        value = std::clamp<Wide<T>>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    }
    return static_cast<T>(value);
}

// An int value converts to float silently; every other change of component type is explicit.
template <class To, class From>
inline constexpr bool kImplicitConversion = std::is_floating_point_v<To>&& std::is_integral_v<From>;

} // namespace GeometryDetail

// The bound of geometry that comes from outside the program (rectangles and numbers in skins,
// and the edges and lengths that layout derives from them): each lies within -kMaxGeometry ..
// kMaxGeometry (a skin gives no negative length, layout may: an empty rectangle). A control tree nests at most a few hundred
// deep (skin XML is depth-capped far below that), so every sum of positions and sizes the
// framework makes along a tree stays inside int. Four million pixels is beyond any screen.
inline constexpr int kMaxGeometry = 1 << 22;

// value clamped into -kMaxGeometry .. kMaxGeometry.
constexpr int ClampGeometry(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, -kMaxGeometry, kMaxGeometry));
}

// A float coordinate or length truncated toward zero into the same bound; NaN gives 0.
inline int TruncateToGeometry(float value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, -static_cast<float>(kMaxGeometry), static_cast<float>(kMaxGeometry)));
}

template <class T>
struct TPoint {
    T x{};
    T y{};

    constexpr TPoint() = default;
    constexpr TPoint(T px, T py) : x(px), y(py) {}
    template <class U>
    constexpr explicit(!GeometryDetail::kImplicitConversion<T, U>) TPoint(const TPoint<U>& other)
        : x(static_cast<T>(other.x)),
          y(static_cast<T>(other.y))
    {}

    constexpr bool operator==(const TPoint&) const = default;
};

template <class T>
struct TSize {
    T w{};
    T h{};

    constexpr TSize() = default;
    constexpr TSize(T width, T height) : w(width), h(height) {}
    template <class U>
    constexpr explicit(!GeometryDetail::kImplicitConversion<T, U>) TSize(const TSize<U>& other)
        : w(static_cast<T>(other.w)),
          h(static_cast<T>(other.h))
    {}

    constexpr bool operator==(const TSize&) const = default;
};

// Origin (x, y) followed by size (w, h), in this order.
template <class T>
struct TRect {
    T x{};
    T y{};
    T w{};
    T h{};

    constexpr TRect() = default;
    constexpr TRect(T px, T py, T width, T height) : x(px), y(py), w(width), h(height) {}
    constexpr TRect(const TPoint<T>& origin, const TSize<T>& size) : x(origin.x), y(origin.y), w(size.w), h(size.h) {}
    template <class U>
    constexpr explicit(!GeometryDetail::kImplicitConversion<T, U>) TRect(const TRect<U>& other)
        : x(static_cast<T>(other.x)),
          y(static_cast<T>(other.y)),
          w(static_cast<T>(other.w)),
          h(static_cast<T>(other.h))
    {}

    constexpr bool operator==(const TRect&) const = default;

    constexpr TPoint<T> GetOrigin() const { return {x, y}; }
    constexpr TSize<T> GetSize() const { return {w, h}; }
    constexpr T Right() const { return GeometryDetail::Narrow<T>(WideRight()); }
    constexpr T Bottom() const { return GeometryDetail::Narrow<T>(WideBottom()); }
    constexpr bool IsEmpty() const { return !(w > 0) || !(h > 0); }

    // The common area; (0, 0, 0, 0) when the two do not overlap (touching edges do not).
    constexpr TRect Intersect(const TRect& other) const
    {
        const T left = std::max(x, other.x);
        const T top = std::max(y, other.y);
        const auto right = std::min(WideRight(), other.WideRight());
        const auto bottom = std::min(WideBottom(), other.WideBottom());
        if (right <= left || bottom <= top)
            return TRect();
        return TRect(left, top, GeometryDetail::Narrow<T>(right - left), GeometryDetail::Narrow<T>(bottom - top));
    }

    // The smallest rectangle holding both; width and height are never negative.
    constexpr TRect Union(const TRect& other) const
    {
        const T left = std::min(x, other.x);
        const T top = std::min(y, other.y);
        const auto right = std::max(WideRight(), other.WideRight());
        const auto bottom = std::max(WideBottom(), other.WideBottom());
        const GeometryDetail::Wide<T> zero{};
        return TRect(left, top, GeometryDetail::Narrow<T>(std::max(right - left, zero)),
                     GeometryDetail::Narrow<T>(std::max(bottom - top, zero)));
    }

    constexpr bool Contains(const TPoint<T>& point) const
    {
        return x <= point.x && point.x < WideRight() && y <= point.y && point.y < WideBottom();
    }

    // Moves the rectangle; its size stays.
    constexpr TRect& Offset(T dx, T dy)
    {
        x += dx;
        y += dy;
        return *this;
    }

    // Shrinks the rectangle by dx on the left and right and by dy on the top and bottom
    // (negative values grow it).
    constexpr TRect& Inset(T dx, T dy)
    {
        x += dx;
        y += dy;
        w -= 2 * dx;
        h -= 2 * dy;
        return *this;
    }

    // Puts the edges on pixel centres, so that a one-pixel line drawn along them covers whole
    // pixels inside the area the rectangle covers: (10, 20, 30, 40) becomes
    // (10.5, 20.5, 29, 39). An axis whose start already lies on a pixel centre is "aligned";
    // a rectangle with both axes aligned stays as it is.
    void AlignToHalfPixels() requires std::is_floating_point_v<T>
    {
        const bool horizontalOff = IsOffHalfPixel(x);
        const bool verticalOff = IsOffHalfPixel(y);
        if (!horizontalOff && !verticalOff)
            return;
        AlignAxis(x, w, horizontalOff);
        AlignAxis(y, h, verticalOff);
    }

private:
    constexpr GeometryDetail::Wide<T> WideRight() const
    {
        return GeometryDetail::Wide<T>(x) + GeometryDetail::Wide<T>(w);
    }
    constexpr GeometryDetail::Wide<T> WideBottom() const
    {
        return GeometryDetail::Wide<T>(y) + GeometryDetail::Wide<T>(h);
    }

    // Fractions are split as modf does: both parts carry the value's sign, so -2.5 has the
    // fraction -0.5 and counts as off.
    static bool IsOffHalfPixel(T start)
    {
        T whole;
        const T fraction = std::modf(start, &whole);
        return std::fabs(fraction - T(0.5)) >= T(1e-6);
    }

    static void AlignAxis(T& start, T& length, bool off)
    {
        T startWhole;
        T endWhole;
        std::modf(start, &startWhole);
        const T endFraction = std::modf(start + length, &endWhole);
        T newStart = start;
        T newEnd;
        if (off) {
            newStart = startWhole + T(0.5);
            newEnd = endWhole - T(0.5);
        } else {
            newEnd = endWhole - endFraction;
        }
        start = newStart;
        length = newEnd - newStart;
    }
};

} // namespace VCtrl
