// SPDX-License-Identifier: MIT
#pragma once
// Exceptions, checked arithmetic and text-to-integer conversion of the run-time library.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

// The root of the component classes; an event's Sender is one.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class Exception : public std::exception {
public:
    explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class ERangeError : public Exception {
public:
    ERangeError() : Exception("Range check error") {}
};

class EIntOverflow : public Exception {
public:
    EIntOverflow() : Exception("Integer overflow") {}
};

// Index I checked against the bounds Low..High inclusive.
inline int CheckedIndex(std::int64_t I, std::int64_t Low, std::int64_t High)
{
    if (I < Low || I > High) throw ERangeError();
    return static_cast<int>(I);
}

inline std::int32_t CheckedAdd(std::int32_t A, std::int32_t B)
{
    std::int32_t Sum;
    if (__builtin_add_overflow(A, B, &Sum)) throw EIntOverflow();
    return Sum;
}

inline std::int32_t CheckedSub(std::int32_t A, std::int32_t B)
{
    std::int32_t Difference;
    if (__builtin_sub_overflow(A, B, &Difference)) throw EIntOverflow();
    return Difference;
}

// Leading blanks, then a decimal number with optional sign or a hexadecimal one after "$", "x",
// "X", "0x" or "0X"; nothing after the digits. Anything else raises EConvertError.
std::int32_t StrToInt(const std::string& S);
