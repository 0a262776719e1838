/*
 * Builds table slots with known values, and the bytes that the table in memory should have on
 * disk.
 */
#include "door/text.h"
#include "tests/bulletins/support/bulletin_fixture.h"

#include "door/door_session.h"

namespace vane::test {

BulletinEntry bulletin(const char* title, std::uint32_t stamp, std::uint8_t required, std::uint8_t min_sl,
                       std::uint8_t max_sl, std::uint16_t ar, const char* path) {
    BulletinEntry e;
    copy_text(e.title, title, 60);
    copy_text(e.path, path, 80);
    copy_text(e.date, "01/07/93", 8);
    e.stamp = stamp;
    e.required = required;
    e.min_sl = min_sl;
    e.max_sl = max_sl;
    e.ar = ar;
    return e;
}

// Encodes every slot in table order, unused ones included, from memory and without reading a file,
// so it can serve as the expected content.
std::string table_file_image() {
    std::string out;
    for (const BulletinEntry& e : bulletin_table) {
        BulletinBytes b = encode_bulletin(e);
        out.append(b.begin(), b.end());
    }
    return out;
}

}  // namespace vane::test
