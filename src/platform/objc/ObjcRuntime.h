#pragma once

// The Objective-C runtime calls the program makes, on Linux: classes looked
// up by name, selectors, and a typed message send, for the few classes and
// selectors the program uses (NSString, NSURL, NSWindow, ...). As in
// Objective-C, a message to nil does nothing and gives nil or 0, and a
// selector a receiver does not know raises an error.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

struct objc_class;
struct objc_selector;
using Class = const objc_class *;
using SEL = const objc_selector *;

// An instance of one of the runtime's classes.
class ObjcObject
{
public:
    explicit ObjcObject(Class isa) : mIsa(isa) {}
    virtual ~ObjcObject() = default;
    ObjcObject(const ObjcObject &) = delete;
    ObjcObject &operator=(const ObjcObject &) = delete;

    [[nodiscard]] Class isa() const { return mIsa; }

private:
    Class mIsa;
};

using id = std::shared_ptr<ObjcObject>;
inline const id nil{};

// Raised by a message a receiver does not respond to.
class ObjcException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An argument or result of a message: nothing, an object, a class, a
// selector, an integer (BOOL, NSInteger, NSUInteger, option masks) or a raw
// pointer (C strings, NSError** out-parameters).
using ObjcValue = std::variant<std::monostate, id, Class, SEL, std::int64_t, const void *>;

// A method: the receiver (an object, or the class for a class method) and
// the arguments.
using ObjcMethod = std::function<ObjcValue(const ObjcValue &self, std::span<const ObjcValue> args)>;

// The class of that name, or nullptr.
[[nodiscard]] Class NSClassFromString(std::string_view name);
[[nodiscard]] SEL sel_registerName(const char *name);
[[nodiscard]] SEL NSSelectorFromString(std::string_view name);
[[nodiscard]] const char *sel_getName(SEL sel);
[[nodiscard]] const char *class_getName(Class cls);
// Whether instances of the class respond to the selector.
[[nodiscard]] bool class_respondsToSelector(Class cls, SEL sel);
// Whether the class itself responds to the selector (class methods).
[[nodiscard]] bool class_respondsToClassSelector(Class cls, SEL sel);

// Registers a class; its superclass must exist already (nullptr for a root
// class). Used by the files that define the classes.
Class objc_defineClass(const char *name, Class superclass);
void class_addMethod(Class cls, SEL sel, ObjcMethod method);
void class_addClassMethod(Class cls, SEL sel, ObjcMethod method);

// The untyped send: receiver is an object (id) or a class (Class).
ObjcValue objc_msgSendValues(const ObjcValue &receiver, SEL sel, std::span<const ObjcValue> args);

namespace objc_detail {
template<typename T>
ObjcValue toValue(const T &v)
{
    if constexpr (std::is_same_v<T, std::nullptr_t>)
        return std::monostate{};
    else if constexpr (std::is_same_v<T, id> || std::is_same_v<T, Class> || std::is_same_v<T, SEL>)
        return v;
    else if constexpr (std::is_same_v<T, bool>)
        return std::int64_t{v ? 1 : 0};
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        return static_cast<std::int64_t>(v);
    else if constexpr (std::is_pointer_v<T>)
        return static_cast<const void *>(v);
    else
        static_assert(sizeof(T) == 0, "type cannot be sent in a message");
}

template<typename R>
R fromValue(const ObjcValue &v)
{
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_same_v<R, id>)
        return std::holds_alternative<id>(v) ? std::get<id>(v) : nil;
    else if constexpr (std::is_same_v<R, Class> || std::is_same_v<R, SEL>)
        return std::holds_alternative<R>(v) ? std::get<R>(v) : nullptr;
    else if constexpr (std::is_same_v<R, bool>)
        return std::holds_alternative<std::int64_t>(v) && std::get<std::int64_t>(v) != 0;
    else if constexpr (std::is_integral_v<R>)
        return std::holds_alternative<std::int64_t>(v) ? static_cast<R>(std::get<std::int64_t>(v)) : R{};
    else if constexpr (std::is_pointer_v<R>)
        return std::holds_alternative<const void *>(v) ? static_cast<R>(std::get<const void *>(v)) : nullptr;
    else
        static_assert(sizeof(R) == 0, "type cannot come back from a message");
}
} // namespace objc_detail

// The typed send, objc_msgSend cast to the method's signature:
// objc_msgSend<id>(NSClassFromString("NSURL"), sel, string).
template<typename R, typename Receiver, typename... Args>
R objc_msgSend(const Receiver &receiver, SEL sel, const Args &...args)
{
    const ObjcValue values[] = {ObjcValue{}, objc_detail::toValue(args)...};
    const ObjcValue result =
        objc_msgSendValues(objc_detail::toValue(receiver), sel, std::span<const ObjcValue>(values + 1, sizeof...(Args)));
    return objc_detail::fromValue<R>(result);
}

// Helpers for NSString, the runtime's text object (UTF-8 bytes).
[[nodiscard]] id NSStringFromUtf8(std::string_view text);
// The bytes of an NSString; empty for nil.
[[nodiscard]] std::string NSStringUtf8(const id &string);
