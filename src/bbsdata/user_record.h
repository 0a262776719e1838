// One 1,024-byte record of the host's USER.LST; user number n lies at byte
// n * 1,024 and record 0 holds no user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bbsdata/byte_fields.h"
#include "door/ending.h"

namespace vane {

// The record's byte image with its fields at their offsets. Texts are
// bounded by their room (the host's strings may lack their NUL); the postal
// code's room is 11 bytes, because the host keeps the user's password right
// after it, at offset 165. 16-bit counters are returned unsigned; the
// screens that show them signed convert them.
struct UserRecord {
    static constexpr std::size_t kSize = 1024;
    std::uint8_t bytes[kSize] = {};

    FieldText<31> handle() const { return field_text<31>(bytes, 0); }
    FieldText<21> real_name() const { return field_text<21>(bytes, 31); }
    FieldText<7> callsign() const { return field_text<7>(bytes, 52); }
    FieldText<13> voice_phone() const { return field_text<13>(bytes, 59); }
    FieldText<13> data_phone() const { return field_text<13>(bytes, 72); }
    FieldText<31> street() const { return field_text<31>(bytes, 85); }
    FieldText<31> city() const { return field_text<31>(bytes, 116); }
    FieldText<3> state() const { return field_text<3>(bytes, 147); }
    FieldText<4> country() const { return field_text<4>(bytes, 150); }
    FieldText<11> zip_code() const { return field_text<11>(bytes, 154); }
    // "Never." for a user who never logged on.
    FieldText<9> last_on_date() const { return field_text<9>(bytes, 174); }
    // Nine bytes, as the host writes it; its private note about the user
    // follows.
    FieldText<9> first_on_date() const { return field_text<9>(bytes, 183); }
    std::uint8_t sex() const { return bytes[496]; }
    std::uint8_t age() const { return bytes[575]; }
    // Bit 0: the record holds no active user.
    std::uint8_t inactive_flags() const { return bytes[576]; }
    std::uint8_t security_level() const { return bytes[584]; }
    std::uint8_t download_sl() const { return bytes[585]; }
    // Colour slots 0 to 9, PC attribute order.
    const std::uint8_t* color_table() const { return bytes + 587; }
    const std::uint8_t* mono_table() const { return bytes + 597; }
    std::uint8_t illegal_tries() const { return bytes[627]; }
    std::uint8_t mail_waiting() const { return bytes[628]; }
    std::uint8_t times_on_today() const { return bytes[629]; }
    // Three numbers in stored order.
    const std::uint8_t* birth_date() const { return bytes + 630; }
    std::uint16_t posts() const { return le16(bytes, 694); }
    std::uint16_t email_sent() const { return le16(bytes, 696); }
    std::uint16_t feedback_sent() const { return le16(bytes, 698); }
    std::uint16_t feedback_today() const { return le16(bytes, 700); }
    std::uint16_t posts_today() const { return le16(bytes, 702); }
    std::uint16_t email_today() const { return le16(bytes, 704); }
    // Bit n stands for the letter 'A' + n.
    std::uint16_t ar_flags() const { return le16(bytes, 706); }
    std::uint16_t uploads() const { return le16(bytes, 714); }
    std::uint16_t downloads() const { return le16(bytes, 716); }
    std::uint16_t logons() const { return le16(bytes, 720); }
    std::uint16_t net_email_sent() const { return le16(bytes, 722); }
    std::uint16_t net_posts() const { return le16(bytes, 724); }
    std::uint16_t deleted_posts() const { return le16(bytes, 726); }
    std::uint16_t chains_run() const { return le16(bytes, 728); }
    std::uint16_t gfiles_read() const { return le16(bytes, 730); }
    std::uint16_t time_in_bank() const { return le16(bytes, 732); }
    std::uint32_t messages_read() const { return le32(bytes, 784); }
    std::uint32_t kb_uploaded() const { return le32(bytes, 788); }
    std::uint32_t kb_downloaded() const { return le32(bytes, 792); }
    // Seconds since 1 January 1970.
    std::uint32_t last_on_time() const { return le32(bytes, 796); }
    // Bit value 2: the user has a colour screen.
    std::uint16_t status_flags() const { return le16(bytes, 800); }
    std::uint32_t file_points() const { return le32(bytes, 808); }
    // Seconds.
    float time_on_today() const { return le_float(bytes, 868); }
    float extra_time() const { return le_float(bytes, 872); }
    // Seconds.
    float time_online() const { return le_float(bytes, 876); }
    float gold() const { return le_float(bytes, 888); }
};

// The caller's own record, loaded at start-up.
extern UserRecord user_record;

// Loads the caller's record (user_number of the door session) from the
// data directory's USER.LST into user_record, takes the caller's colour
// tables for the colour slots and sets caller_record_loaded. A missing
// USER.LST is shown as "%s not found." and ends the program with exit code
// 0. A record beyond the end of the file leaves user_record as it was.
Ending read_caller_record();

// Shows "<USER.LST> not found." and ends the program with exit code 0:
// what a reader of USER.LST does when the file does not open.
Ending user_list_missing();

// USER.LST in the chain file's data directory.
std::string user_list_path();
// read_caller_record for a reader that goes on without the file: false,
// and nothing changed, when USER.LST does not open.
bool load_caller_record();

void reset_user_record();

}  // namespace vane
