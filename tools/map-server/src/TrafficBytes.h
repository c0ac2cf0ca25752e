// Little-endian fields of the traffic records and files.
#pragma once

#include <cstdint>
#include <string>

namespace map_server {

inline std::string u16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
inline std::string u32(uint32_t v) { return u16(uint16_t(v & 0xFFFF)) + u16(uint16_t(v >> 16)); }

}  // namespace map_server
