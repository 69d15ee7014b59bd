#pragma once

#include <cstdint>

// The basic types of the system calls the program makes: four-character
// codes and result codes.
using OSType = std::uint32_t;
using OSErr = std::int16_t;
using OSStatus = std::int32_t;

constexpr OSErr noErr = 0;
constexpr OSErr paramErr = -50;
constexpr OSErr procNotFound = -600;

// A four-character code from its text: the first character in the high byte.
constexpr OSType FourCharCode(const char (&code)[5])
{
    return (static_cast<OSType>(static_cast<unsigned char>(code[0])) << 24)
        | (static_cast<OSType>(static_cast<unsigned char>(code[1])) << 16)
        | (static_cast<OSType>(static_cast<unsigned char>(code[2])) << 8)
        | static_cast<OSType>(static_cast<unsigned char>(code[3]));
}
