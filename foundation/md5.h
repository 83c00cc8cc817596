#pragma once
// MD5 message digest (RFC 1321), for request signatures and identifiers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct Md5Context {
  uint32_t state[4];
  uint32_t count[2];  // message length in bits, low word first
  uint8_t buffer[64];
};

void Md5Init(Md5Context& context);
void Md5Update(Md5Context& context, const void* data, size_t length);
// Writes the digest and zeroes the context.
void Md5Final(Md5Context& context, uint8_t digest[16]);

std::array<uint8_t, 16> Md5Digest(const void* data, size_t length);

// The digest of the text up to its first zero byte, as 32 upper-case hex digits.
std::string Md5HexUpper(std::string_view text);
