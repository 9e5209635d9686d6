#pragma once

#include <functional>
#include <utility>

// A named value with a getter and a setter, so that code can read and write
// a control's state as `bar->Position = v;` and `int p = bar->Position;`
// while every write still goes through the owner's rules (clamping,
// notifications, range checks). A property belongs to its owner: it can be
// neither copied nor moved, and assigning one property to another copies the
// value, not the accessors.
template <typename T> class Property {
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(const T&)>;

    explicit Property(Getter getter, Setter setter = {})
        : get_(std::move(getter)), set_(std::move(setter)) {}
    Property(const Property&) = delete;

    T operator()() const { return get_(); }
    operator T() const { return get_(); }

    Property& operator=(const T& value) {
        set_(value);
        return *this;
    }
    Property& operator=(const Property& other) {
        set_(other.get_());
        return *this;
    }
    // `Tag += 1` style updates read, then write once.
    Property& operator+=(const T& delta) {
        set_(get_() + delta);
        return *this;
    }

private:
    Getter get_;
    Setter set_;
};

// A plain stored value with the same syntax, for state that has no rules.
template <typename T> class Field {
public:
    explicit Field(T initial = T()) : value_(std::move(initial)) {}
    Field(const Field&) = delete;

    T operator()() const { return value_; }
    operator T() const { return value_; }
    Field& operator=(const T& value) {
        value_ = value;
        return *this;
    }
    Field& operator+=(const T& delta) {
        value_ = value_ + delta;
        return *this;
    }

private:
    T value_;
};
