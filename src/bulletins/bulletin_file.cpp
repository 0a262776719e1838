/*
 * Keeps the bulletin table in memory, converts it to and from fixed-size disk records, and works
 * out which entries one caller may read. load_bulletins fills bulletin_table from the file or
 * creates an empty file, while save_bulletins encodes the whole table and replaces the file.
 * scan_bulletins combines the user record with last_visit_record and rebuilds bulletin_view, a
 * packed list of slot indexes with their marks. A scan takes the table and those two records as
 * they stand, so they must be loaded before it runs.
 */
#include "bulletins/bulletin_file.h"

#include <cstdio>
#include <cstring>

#include "bbsdata/byte_fields.h"
#include "bbsdata/user_record.h"
#include "bulletins/last_visit.h"
#include "door/door_session.h"
#include "door/output.h"
#include "door/text.h"
#include "platform/dos_files.h"

namespace vane {

BulletinEntry bulletin_table[kBulletinSlots];
bool bulletins_loaded = false;
bool any_new_bulletin = false;
BulletinView bulletin_view;

namespace {

// Byte offsets within one record. The asserts tie the text offsets to the array sizes (0 + 61 =
// 61, 61 + 81 = 142, 142 + 9 = 151), so resizing a field without moving the next one fails to
// compile.
constexpr std::size_t kTitleAt = 0;
constexpr std::size_t kPathAt = 61;
constexpr std::size_t kDateAt = 142;
constexpr std::size_t kRequiredAt = 151;
constexpr std::size_t kStampAt = 152;
constexpr std::size_t kMinSlAt = 156;
constexpr std::size_t kMaxSlAt = 157;
constexpr std::size_t kArAt = 158;
static_assert(kArAt + 2 == kBulletinEntrySize);
static_assert(kPathAt == kTitleAt + sizeof(BulletinEntry::title));
static_assert(kDateAt == kPathAt + sizeof(BulletinEntry::path));
static_assert(kRequiredAt == kDateAt + sizeof(BulletinEntry::date));

template <std::size_t N>
void text_in(char (&field)[N], const BulletinBytes& bytes, std::size_t at) {
    std::memcpy(field, &bytes[at], N);
    if (std::memchr(field, '\0', N) == nullptr) field[N - 1] = '\0';
}

template <std::size_t N>
void text_out(const char (&field)[N], BulletinBytes& bytes, std::size_t at) {
    std::memcpy(&bytes[at], field, N);
}

std::array<std::uint8_t, kBulletinFileSize> table_image() {
    std::array<std::uint8_t, kBulletinFileSize> image{};
    for (int s = 0; s < kBulletinSlots; ++s) {
        BulletinBytes b = encode_bulletin(bulletin_table[s]);
        std::memcpy(&image[static_cast<std::size_t>(s) * kBulletinEntrySize], b.data(), b.size());
    }
    return image;
}

}  // namespace

BulletinBytes encode_bulletin(const BulletinEntry& e) {
    BulletinBytes b{};
    text_out(e.title, b, kTitleAt);
    text_out(e.path, b, kPathAt);
    text_out(e.date, b, kDateAt);
    b[kRequiredAt] = e.required;
    put_le32(b.data(), kStampAt, e.stamp);
    b[kMinSlAt] = e.min_sl;
    b[kMaxSlAt] = e.max_sl;
    put_le16(b.data(), kArAt, e.ar);
    return b;
}

BulletinEntry decode_bulletin(const BulletinBytes& b) {
    BulletinEntry e;
    text_in(e.title, b, kTitleAt);
    text_in(e.path, b, kPathAt);
    text_in(e.date, b, kDateAt);
    e.required = b[kRequiredAt];
    e.stamp = le32(b.data(), kStampAt);
    e.min_sl = b[kMinSlAt];
    e.max_sl = b[kMaxSlAt];
    e.ar = le16(b.data(), kArAt);
    return e;
}

bool bulletin_used(const BulletinEntry& entry) { return entry.title[0] != '\0'; }

bool bulletin_readable(const BulletinEntry& entry, std::uint8_t security_level, std::uint16_t ar_flags) {
    // Both ends of the range count. With min_sl 50, max_sl 100 and ar 0x0004, a caller at level 30
    // holding 0x0006 still gets in through the shared bit 2.
    if (entry.min_sl <= security_level && security_level <= entry.max_sl) return true;
    return entry.ar != 0 && (entry.ar & ar_flags) != 0;
}

bool never_logged_on(const char* last_on_date) {
    // sizeof counts the NUL, so seven characters are compared and a longer text such as "Never.x"
    // does not match.
    return std::strncmp(last_on_date, "Never.", sizeof "Never.") == 0;
}

bool bulletin_is_new(const BulletinEntry& entry, const BulletinCaller& caller) {
    return entry.stamp > caller.last_visit || never_logged_on(caller.last_on_date);
}

bool read_bulletin_file() {
    ReadFile f(kBulletinFile);
    if (!f.is_open()) return false;
    BulletinBytes bytes;
    for (int s = 0; s < kBulletinSlots; ++s) {
        // The first incomplete record ends the reading. Slots from there on keep what they held,
        // and the table still counts as loaded.
        if (f.read(bytes.data(), bytes.size()) != bytes.size()) break;
        bulletin_table[s] = decode_bulletin(bytes);
    }
    bulletins_loaded = true;
    return true;
}

int load_bulletins() {
    if (read_bulletin_file()) return 0;
    door_println("Couldn't open VANEBULL.DAT\r\nCreating file.");
    // An empty title is enough to make a slot unused; the other fields go into the new file as
    // they stand in memory.
    for (BulletinEntry& e : bulletin_table) e.title[0] = '\0';
    std::array<std::uint8_t, kBulletinFileSize> image = table_image();
    if (!write_file_atomically(kBulletinFile, image.data(), image.size())) {
        door_println("Couldn't create VANEBULL.DAT.");
        return 1;
    }
    return 0;
}

void save_bulletins() {
    std::array<std::uint8_t, kBulletinFileSize> image = table_image();
    // A failed write leaves the edited table in memory, so a later save can still store it.
    if (!write_file_atomically(kBulletinFile, image.data(), image.size())) {
        door_println("Couldn't create VANEBULL.DAT");
        return;
    }
    door_println("%sBulletin data saved.", ColorCode(79).text);
}

int scan_bulletins_for(const BulletinCaller& caller) {
    BulletinView& v = bulletin_view;
    any_new_bulletin = false;
    int result = 0;
    int p = 0;
    for (int s = 0; s < kBulletinSlots; ++s) {
        // Clearing position s here cannot wipe a listed entry: p grows by at most one per slot, so
        // filled positions lie below s. With slots 0 and 2 readable and slot 1 unused, list_slot
        // becomes 0, 2, 99 and so on.
        v.list_slot[s] = kEndOfList;
        v.required_pending[s] = 0;
        v.seen[s] = 0;
        const BulletinEntry& e = bulletin_table[s];
        if (!bulletin_used(e)) continue;
        // Set before the access test, so that 0 means an empty table and 1 with an empty list
        // means that this caller may read none of it.
        result = 1;
        if (!bulletin_readable(e, caller.security_level, caller.ar_flags)) continue;
        v.list_slot[p] = static_cast<std::uint8_t>(s);
        v.required_pending[p] = 0;
        if (bulletin_is_new(e, caller)) {
            any_new_bulletin = true;
            if (e.required != 0) v.required_pending[p] = 1;
        }
        ++p;
    }
    return result;
}

BulletinCaller current_bulletin_caller() {
    BulletinCaller caller;
    caller.security_level = user_record.security_level();
    caller.ar_flags = user_record.ar_flags();
    copy_text(caller.last_on_date, user_record.last_on_date().text, sizeof caller.last_on_date - 1);
    // The time comes from the last-visit record, not from the user record, so that record must
    // already be settled for this caller.
    caller.last_visit = last_visit_record.last_visit;
    return caller;
}

int scan_bulletins() { return scan_bulletins_for(current_bulletin_caller()); }

int bulletin_list_length() {
    int n = 0;
    while (n < kBulletinSlots && bulletin_view.list_slot[n] != kEndOfList) ++n;
    return n;
}

void reset_bulletin_file() {
    for (BulletinEntry& e : bulletin_table) e = {};
    // With the flag cleared, the next use of the reader or the editor goes back to the file.
    bulletins_loaded = false;
    any_new_bulletin = false;
    bulletin_view = {};
}

}  // namespace vane
