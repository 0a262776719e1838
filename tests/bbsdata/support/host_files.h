// Builders of the host's files for tests: user records, USER.LST,
// STATUS.DAT and CONFIG.DAT images written into the current directory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bbsdata/bbs_files.h"
#include "bbsdata/byte_fields.h"
#include "bbsdata/user_record.h"
#include "tests/support/record_fields.h"

namespace vane::test {

// One active user with a handle and otherwise zero fields.
inline UserRecord user(const char* handle) {
    UserRecord r;
    put_field_text(r.bytes, 0, 31, handle);
    r.bytes[496] = 'M';
    r.bytes[584] = 10;  // security level
    return r;
}

inline UserRecord deleted_user(const char* handle) {
    UserRecord r = user(handle);
    r.bytes[576] = 1;
    return r;
}

inline std::string as_bytes(const std::uint8_t* p, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

// USER.LST: an empty record 0, then the users in order (user 1 first).
inline std::string user_list(const std::vector<UserRecord>& users) {
    std::string out(UserRecord::kSize, '\0');
    for (const UserRecord& u : users) out += as_bytes(u.bytes, UserRecord::kSize);
    return out;
}

inline std::string status_image(const BbsStatus& s) { return as_bytes(s.bytes, BbsStatus::kSize); }
inline std::string config_image(const BbsConfig& c) { return as_bytes(c.bytes, BbsConfig::kSize); }

}  // namespace vane::test
