/*
 * Remembers who called last and the time against which bulletins are judged new. load_last_visit
 * reads the record and settles it for the current user, and save_last_visit later moves the time
 * on to the present. The order matters: saving keeps the caller number already in the record, so
 * it must be settled first.
 */
#include "bulletins/last_visit.h"

#include <cstdio>
#include <cstring>

#include "bbsdata/byte_fields.h"
#include "bbsdata/user_record.h"
#include "door/door_session.h"
#include "platform/dos_files.h"
#include "platform/platform.h"

namespace vane {

LastVisitRecord last_visit_record;

namespace {

// These messages bypass the door output: they are written even after the
// session has ended, in plain text.
void write_plain(const char* text) {
    platform.console->write_caller(text, std::strlen(text));
    platform.console->flush();
}

bool store(const LastVisitRecord& record) {
    LastVisitBytes bytes = encode_last_visit(record);
    return write_file_atomically(kLastVisitFile, bytes.data(), bytes.size());
}

}  // namespace

LastVisitBytes encode_last_visit(const LastVisitRecord& record) {
    LastVisitBytes bytes{};
    put_le16(bytes.data(), 0, record.last_caller);
    put_le32(bytes.data(), 2, record.last_visit);
    return bytes;
}

LastVisitRecord decode_last_visit(const LastVisitBytes& bytes) {
    LastVisitRecord record;
    record.last_caller = le16(bytes.data(), 0);
    record.last_visit = le32(bytes.data(), 2);
    return record;
}

bool read_last_visit_file(LastVisitRecord& record) {
    // A short file fills only what it holds; the rest keeps its value.
    LastVisitBytes bytes = encode_last_visit(record);
    if (read_file_prefix(kLastVisitFile, bytes.data(), bytes.size()) < 0) return false;
    record = decode_last_visit(bytes);
    return true;
}

// A returning last caller keeps the stored time, and anyone else starts from their own last logon.
// If the record holds user 7 and time 1000, user 7 keeps 1000, while user 12 with a last logon of
// 900 turns it into 12 and 900.
void settle_last_visit(std::uint16_t user_number, std::uint32_t last_on_time) {
    LastVisitRecord& r = last_visit_record;
    if (r.last_caller != user_number) {
        r.last_caller = user_number;
        r.last_visit = last_on_time;
    }
}

void load_last_visit_for(std::uint16_t user_number, std::uint32_t last_on_time) {
    LastVisitRecord& r = last_visit_record;
    if (!read_last_visit_file(r)) {
        LastVisitRecord fresh{user_number, last_on_time};
        if (store(fresh))
            r = fresh;
        else
            write_plain("Couldn't create VANELAST.DAT!\r\n");
    }
    // Runs on all paths: after a fresh record it changes nothing, and when the file could not be
    // created it still sets up memory for this user.
    settle_last_visit(user_number, last_on_time);
}

void load_last_visit() {
    load_last_visit_for(static_cast<std::uint16_t>(door_session.user_number), user_record.last_on_time());
}

int save_last_visit() {
    // The record is only ever rewritten, never created here.
    if (!file_is_writable(kLastVisitFile)) {
        write_plain("Couldn't write to VANELAST.DAT!\r\n");
        return 0;
    }
    // The new time goes into a copy first, so a failed write leaves the record in memory
    // unchanged.
    LastVisitRecord updated = last_visit_record;
    updated.last_visit = static_cast<std::uint32_t>(platform.clock->now());
    if (!store(updated)) {
        write_plain("Couldn't write to VANELAST.DAT!\r\n");
        return 0;
    }
    last_visit_record = updated;
    return 1;
}

void reset_last_visit() { last_visit_record = {}; }

}  // namespace vane
