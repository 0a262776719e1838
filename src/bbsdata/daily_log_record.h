// A record of the host's daily log, ZLOG.DAT.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bbsdata/byte_fields.h"

namespace vane {

// One 21-byte day of ZLOG.DAT. A date shorter than 2 characters marks a
// day that is not shown.
struct DailyLogRecord {
    static constexpr std::size_t kSize = 21;
    std::uint8_t bytes[kSize] = {};

    FieldText<9> day_date() const { return field_text<9>(bytes, 0); }
    std::uint16_t day_active_minutes() const { return le16(bytes, 9); }
    std::uint16_t day_calls() const { return le16(bytes, 11); }
    std::uint16_t day_posts() const { return le16(bytes, 13); }
    std::uint16_t day_email() const { return le16(bytes, 15); }
    std::uint16_t day_feedback() const { return le16(bytes, 17); }
    std::uint16_t day_uploads() const { return le16(bytes, 19); }
    bool shown() const { return day_date().text[0] != '\0' && day_date().text[1] != '\0'; }
};

}  // namespace vane
