// The last-visit record: from what moment on something counts as new.
//
// VANELAST.DAT holds one record, that of the most recent caller who went
// through the start-up report: the caller's user number and the time at
// which that report ended. It is not a table with one entry per user; a
// caller who finds somebody else's number there gets the last logon time
// of the host's user list instead.
#pragma once

#include <array>
#include <cstdint>

namespace vane {

struct LastVisitRecord {
    std::uint16_t last_caller = 0;  // user number the record belongs to
    std::uint32_t last_visit = 0;   // seconds since 1970, compared unsigned

    bool operator==(const LastVisitRecord&) const = default;
};

extern LastVisitRecord last_visit_record;

constexpr const char* kLastVisitFile = "VANELAST.DAT";
constexpr std::size_t kLastVisitSize = 6;
using LastVisitBytes = std::array<std::uint8_t, kLastVisitSize>;

// The file image: user number at 0 (16 bits), time at 2 (32 bits).
LastVisitBytes encode_last_visit(const LastVisitRecord& record);
LastVisitRecord decode_last_visit(const LastVisitBytes& bytes);

// Fills last_visit_record for the caller `user_number` whose last logon of
// the user list is `last_on_time`, creating the file when it is missing.
// After it, last_visit is the stored time when this caller was the most
// recent one, else `last_on_time`. Messages go straight to standard output.
void load_last_visit_for(std::uint16_t user_number, std::uint32_t last_on_time);

// load_last_visit_for the caller of the session and of the loaded record.
void load_last_visit();

// The steps of load_last_visit_for, for a reader that creates nothing:
// reads VANELAST.DAT into `record` (false, `record` unchanged, when it does
// not open); then makes last_visit_record the caller's (`last_on_time`
// when the record is somebody else's).
bool read_last_visit_file(LastVisitRecord& record);
void settle_last_visit(std::uint16_t user_number, std::uint32_t last_on_time);

// Stores the record with the current time. The file must exist already:
// when it does not (or cannot be written), "Couldn't write to
// VANELAST.DAT!" goes to standard output, the record in memory is left
// as it was and the result is 0. Returns 1 when written. The new file
// replaces the old one whole, so a reader or a crash never meets half of
// it.
int save_last_visit();

void reset_last_visit();

}  // namespace vane
