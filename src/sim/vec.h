// Small 3-vectors for the contact geometry (single precision, as the tyre and
// sphere tests are specified) and for the bike's own force arithmetic
// (double, as the physics library keeps its state).
#pragma once
#include <cmath>

template <class T>
struct Vec3T {
    T x, y, z;

    Vec3T() : x(0), y(0), z(0) {}
    Vec3T(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
    template <class U>
    static Vec3T from(const U* p) { return Vec3T(T(p[0]), T(p[1]), T(p[2])); }
    template <class U>
    void store(U* p) const { p[0] = U(x); p[1] = U(y); p[2] = U(z); }

    Vec3T operator+(const Vec3T& b) const { return Vec3T(x + b.x, y + b.y, z + b.z); }
    Vec3T operator-(const Vec3T& b) const { return Vec3T(x - b.x, y - b.y, z - b.z); }
    Vec3T operator-() const { return Vec3T(-x, -y, -z); }
    Vec3T operator*(T s) const { return Vec3T(x * s, y * s, z * s); }
    Vec3T operator/(T s) const { return Vec3T(x / s, y / s, z / s); }
    Vec3T& operator+=(const Vec3T& b) { x += b.x; y += b.y; z += b.z; return *this; }
    Vec3T& operator-=(const Vec3T& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
};

template <class T>
inline T dot(const Vec3T<T>& a, const Vec3T<T>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
template <class T>
inline Vec3T<T> cross(const Vec3T<T>& a, const Vec3T<T>& b) {
    return Vec3T<T>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
template <class T>
inline T length_sq(const Vec3T<T>& a) { return dot(a, a); }
template <class T>
inline T length(const Vec3T<T>& a) { return std::sqrt(dot(a, a)); }

using Vec3f = Vec3T<float>;
using Vec3d = Vec3T<double>;

// Clamp that sends NaN to the low end, so that a poisoned value can never be
// carried into an integer conversion or a joint parameter.
template <class T>
inline T clampv(T v, T lo, T hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }
