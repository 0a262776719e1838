#include "bbsdata/user_record.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "door/door_session.h"
#include "door/output.h"
#include "platform/dos_files.h"

namespace vane {

UserRecord user_record;

std::string user_list_path() { return dos_join(door_session.data_directory, "USER.LST"); }

Ending user_list_missing() {
    door_println("%s not found.", user_list_path().c_str());
    return end_with(0);
}

Ending read_caller_record() { return load_caller_record() ? kGoOn : user_list_missing(); }

bool load_caller_record() {
    std::string path = user_list_path();
    ReadFile f(path.c_str());
    if (!f.is_open()) return false;
    // The user number is taken as unsigned 16-bit, so the offset fits in
    // 32 bits. A short read fills what the file holds and leaves the rest
    // of the record as it was.
    std::uint32_t offset = static_cast<std::uint32_t>(static_cast<std::uint16_t>(door_session.user_number)) *
                           static_cast<std::uint32_t>(UserRecord::kSize);
    if (f.seek(static_cast<long>(offset))) (void)f.read(user_record.bytes, UserRecord::kSize);

    std::memcpy(caller_colors.color_table, user_record.color_table(), sizeof caller_colors.color_table);
    std::memcpy(caller_colors.mono_table, user_record.mono_table(), sizeof caller_colors.mono_table);
    caller_colors.status_flags = user_record.status_flags();
    door_session.caller_record_loaded = true;
    return true;
}

void reset_user_record() { user_record = {}; }

}  // namespace vane
