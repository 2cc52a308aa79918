// GrowArray: the growable list of the game's records. Capacity starts at 16
// (or the given size) and doubles; a failed growth drops the element being
// added and says so (-1), it never hands out another element's index.
#pragma once
#include <cstdlib>
#include <cstring>
#include <type_traits>

template <class T>
struct GrowArray {
    static_assert(std::is_trivially_copyable<T>::value, "GrowArray holds plain records");
    T* data = nullptr;
    int capacity = 0;
    int count = 0;

    T& operator[](int i) { return data[i]; }
    const T& operator[](int i) const { return data[i]; }
    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }
};

// Makes the array usable with room for `capacity` elements (0 on failure).
template <class T>
int grow_array_init(GrowArray<T>* a, int capacity = 16) {
    a->count = 0;
    a->data = static_cast<T*>(malloc(sizeof(T) * size_t(capacity)));
    a->capacity = a->data ? capacity : 0;
    return a->data != nullptr;
}

// Room for at least n elements, doubling; 0 when the memory is not there.
template <class T>
int grow_array_reserve(GrowArray<T>* a, int n) {
    if (n <= a->capacity) return 1;
    int cap = a->capacity > 0 ? a->capacity : 16;
    while (cap < n) {
        if (cap > (1 << 29)) return 0;
        cap *= 2;
    }
    T* grown = static_cast<T*>(realloc(a->data, sizeof(T) * size_t(cap)));
    if (!grown) return 0;
    a->data = grown;
    a->capacity = cap;
    return 1;
}

// Appends a copy of the element; its index, or -1 when growing failed.
template <class T>
int grow_array_push(GrowArray<T>* a, const T& value) {
    if (!grow_array_reserve(a, a->count + 1)) return -1;
    a->data[a->count] = value;
    return a->count++;
}

template <class T>
void grow_array_clear(GrowArray<T>* a) {
    a->count = 0;
}

template <class T>
void grow_array_free(GrowArray<T>* a) {
    free(a->data);
    a->data = nullptr;
    a->capacity = 0;
    a->count = 0;
}
