// The bulletin table: 40 slots held in memory for the whole run and
// stored in VANEBULL.DAT, and the per-caller scan that lists the
// bulletins the caller may read with their new and required marks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vane {

// One slot, as laid out in the file (160 bytes, little-endian):
//   0 title[61]  61 path[81]  142 date[9]  151 required  152 stamp (32)
//   156 min_sl  157 max_sl  158 ar (16, bit n = letter 'A' + n)
// Text fields keep every byte of their room, so a slot written back is
// the slot that was read.
struct BulletinEntry {
    char title[61] = {};  // empty (first byte 0) marks the slot unused
    char path[81] = {};
    char date[9] = {};  // "mm/dd/yy", shown only
    std::uint8_t required = 0;
    std::uint32_t stamp = 0;  // seconds since 1970; decides new/updated
    std::uint8_t min_sl = 0;
    std::uint8_t max_sl = 0;
    std::uint16_t ar = 0;
};

constexpr std::size_t kBulletinEntrySize = 160;
constexpr int kBulletinSlots = 40;
constexpr std::size_t kBulletinFileSize = kBulletinEntrySize * kBulletinSlots;
constexpr const char* kBulletinFile = "VANEBULL.DAT";
using BulletinBytes = std::array<std::uint8_t, kBulletinEntrySize>;
static_assert(kBulletinFileSize == 6400);

BulletinBytes encode_bulletin(const BulletinEntry& entry);
// Text fields are cut at the end of their room when the file holds no NUL
// there, so every field is a terminated text in memory.
BulletinEntry decode_bulletin(const BulletinBytes& bytes);

extern BulletinEntry bulletin_table[kBulletinSlots];
// Set when VANEBULL.DAT has been read.
extern bool bulletins_loaded;
// Result of the last scan: a bulletin the caller may read is new.
extern bool any_new_bulletin;

// The list end mark of BulletinView::list_slot.
constexpr std::uint8_t kEndOfList = 99;

// The caller's readable bulletins, rebuilt by every scan, by list position
// 0-39 (the caller sees 1-40).
struct BulletinView {
    std::uint8_t list_slot[kBulletinSlots] = {};         // slot index, or kEndOfList
    std::uint8_t required_pending[kBulletinSlots] = {};  // required, new and not yet opened
    std::uint8_t seen[kBulletinSlots] = {};              // opened since the scan
};
extern BulletinView bulletin_view;

// The caller data the scan uses.
struct BulletinCaller {
    std::uint8_t security_level = 0;
    std::uint16_t ar_flags = 0;
    char last_on_date[10] = {};  // the user record's date text (9 bytes of room)
    std::uint32_t last_visit = 0;
};

bool bulletin_used(const BulletinEntry& entry);
// Level within min_sl..max_sl, or an AR of the bulletin that the caller
// holds; an AR grants access, it never takes it away.
bool bulletin_readable(const BulletinEntry& entry, std::uint8_t security_level, std::uint16_t ar_flags);
// Stamped after the last visit (unsigned; equal is not newer), or the
// caller's last logon date reads exactly "Never.".
bool bulletin_is_new(const BulletinEntry& entry, const BulletinCaller& caller);
// True when the user record's date text (9 bytes of room) is "Never.".
bool never_logged_on(const char* last_on_date);

// Reads VANEBULL.DAT into the table (at most 40 records). A missing file is
// created with 40 unused slots ("Couldn't open VANEBULL.DAT" / "Creating
// file."), without setting bulletins_loaded. Returns 0, or 1 when the file
// can be neither opened nor created.
int load_bulletins();

// The reading half of load_bulletins: false, and nothing changed, when
// VANEBULL.DAT does not open.
bool read_bulletin_file();

// Writes the whole table as the new VANEBULL.DAT, replacing the old file
// whole (a crash or a full disk leaves the old or the new file, never a
// part). "Bulletin data saved." or "Couldn't create VANEBULL.DAT".
void save_bulletins();

// Rebuilds bulletin_view and any_new_bulletin for `caller`. Returns 1 when
// any slot is used, whether or not the caller may read it.
int scan_bulletins_for(const BulletinCaller& caller);

// The caller of the loaded user record and the last-visit record.
BulletinCaller current_bulletin_caller();
int scan_bulletins();

// Number of list positions in use (those before the end mark).
int bulletin_list_length();

void reset_bulletin_file();

}  // namespace vane
