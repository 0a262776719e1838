// Bulletin slots and files built in code for the bulletin tests.
#pragma once

#include <cstdint>
#include <string>

#include "bulletins/bulletin_file.h"

namespace vane::test {

// A used slot readable by every level, stamped at `stamp`.
BulletinEntry bulletin(const char* title, std::uint32_t stamp = 0, std::uint8_t required = 0,
                       std::uint8_t min_sl = 0, std::uint8_t max_sl = 255, std::uint16_t ar = 0,
                       const char* path = "");

// The 6,400-byte file image of the table as it stands.
std::string table_file_image();

}  // namespace vane::test
