/*
 * Lays out the loaded user_record as a two-column screen. Each row is made by two calls:
 * door_printf writes the left item without ending the line, and door_println adds the right item
 * and ends it, so the calls have to stay in pairs and in this order. Small helpers bring the
 * stored integers to the types the formats read, and stored times pass through whole_seconds
 * before they become text.
 */
#include "stats/your_statistics.h"

#include <cmath>
#include <cstdio>

#include "bbsdata/user_record.h"
#include "door/format_text.h"
#include "door/formatting.h"
#include "door/output.h"

namespace vane {

std::int32_t whole_seconds(float seconds) {
    // Tested first because every comparison with a NaN is false: it would pass both bounds below
    // and reach the cast.
    if (std::isnan(seconds)) return 0;
    // As a float this constant rounds up to 2147483648, the first value that no longer fits. The
    // next float below it, 2147483520, still converts.
    if (seconds >= 2147483647.0f) return INT32_MAX;
    // This bound is exact as a float, and the value itself fits, so including it changes nothing.
    if (seconds <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(seconds);
}

namespace {

// Counters are 16-bit and shown signed.
int signed16(std::uint16_t value) { return static_cast<std::int16_t>(value); }
int byte_value(std::uint8_t value) { return value; }
// std::uint32_t need not be unsigned long, which is the type %lu reads and is 64 bits wide on some
// platforms.
unsigned long counter32(std::uint32_t value) { return value; }

}  // namespace

void show_your_statistics() {
    const UserRecord& u = user_record;
    // Every item: label, colon and value colours, in that order.
    const ColorCode label_code(6);
    // The colour objects are named locals because the pointers below are used up to the last row;
    // a temporary would be gone at the end of its own statement.
    const ColorCode colon_code(15);
    const ColorCode value_code(14);
    const char* label = label_code.text;
    const char* colon = colon_code.text;
    const char* value = value_code.text;

    clear_screen();
    // Left items share one shape: a label of 14 characters, the colon, a blank and a value of
    // exactly 24, in all 40 columns. The precision in %-24.24s cuts a long text, so the right-hand
    // item starts in column 41 on every such row.
    door_printf("%sYour Handle   %s:%s %-24.24s", label, colon, value, u.handle().text);
    door_println("%sPosts           %s:%s %d", label, colon, value, signed16(u.posts()));
    door_printf("%sReal Name     %s:%s %-24.24s", label, colon, value, u.real_name().text);
    door_println("%sNetwork Posts   %s:%s %d", label, colon, value, signed16(u.net_posts()));
    door_printf("%sCallsign      %s:%s %-24.24s", label, colon, value, u.callsign().text);
    door_println("%sEMail Sent      %s:%s %d", label, colon, value, signed16(u.email_sent()));
    door_printf("%sVoice Phone   %s:%s %-24.24s", label, colon, value, u.voice_phone().text);
    door_println("%sFeedback Sent   %s:%s %d", label, colon, value, signed16(u.feedback_sent()));
    door_printf("%sData Phone    %s:%s %-24.24s", label, colon, value, u.data_phone().text);
    door_println("%sNetwork EMail   %s:%s %d", label, colon, value, signed16(u.net_email_sent()));
    door_printf("%sStreet Address%s:%s %-24.24s", label, colon, value, u.street().text);
    // The sum is cut to 16 bits before it is shown signed, like a stored counter: 30000 + 10000 +
    // 0 = 40000 shows as -25536.
    door_println("%sTotal Mail      %s:%s %d", label, colon, value,
                 signed16(static_cast<std::uint16_t>(u.email_sent() + u.feedback_sent() + u.net_email_sent())));
    // Joined first so that the row pads and cuts city and state as one text: "Springfield, IL" has
    // 15 characters and gets 9 blanks.
    char city_state[64];
    (void)format_text(city_state, sizeof city_state, "%s, %s", u.city().text, u.state().text);
    door_printf("%sCity, State   %s:%s %-24.24s", label, colon, value, city_state);
    door_println("%sDeleted Posts   %s:%s %d", label, colon, value, signed16(u.deleted_posts()));
    // 3 characters, a blank and 20 characters again make the 24 of the value column.
    door_printf("%sCountry/Zip+4 %s:%s %-3.3s %-20.20s", label, colon, value, u.country().text, u.zip_code().text);
    door_println("%sMessages read   %s:%s %lu", label, colon, value, counter32(u.messages_read()));
    // The tally's test: 'M' or a NUL byte.
    door_printf("%sGender        %s:%s %-24.24s", label, colon, value,
                (u.sex() == 'M' || u.sex() == 0) ? "Male" : "Female");
    door_println("%sFiles Uploaded  %s:%s %d", label, colon, value, signed16(u.uploads()));
    const std::uint8_t* birth = u.birth_date();
    // The date takes 8 characters and the field after it 16, together 24. A byte of 100 or more
    // prints a third digit and moves the right-hand item by one column.
    door_printf("%sBirthday      %s:%s %02d/%02d/%02d%-16s", label, colon, value, byte_value(birth[0]),
                byte_value(birth[1]), byte_value(birth[2]), "");
    door_println("%sKilobytes U/Led %s:%s %lu", label, colon, value, counter32(u.kb_uploaded()));
    door_printf("%sAge           %s:%s %-24d", label, colon, value, byte_value(u.age()));
    door_println("%sFiles Downloaded%s:%s %d", label, colon, value, signed16(u.downloads()));
    door_printf("%sSecLev        %s:%s %-24d", label, colon, value, byte_value(u.security_level()));
    door_println("%sKilobytes D/Led %s:%s %lu", label, colon, value, counter32(u.kb_downloaded()));
    door_printf("%sD/L SecLev    %s:%s %-24d", label, colon, value, byte_value(u.download_sl()));
    door_println("%sFilepoints      %s:%s %lu", label, colon, value, counter32(u.file_points()));
    door_printf("%sIllegal Tries %s:%s %-24d", label, colon, value, byte_value(u.illegal_tries()));
    door_println("%sLast Online     %s:%s %s", label, colon, value, u.last_on_date().text);
    door_printf("%sMail Waiting  %s:%s %-24d", label, colon, value, byte_value(u.mail_waiting()));
    door_println("%sFirst Online    %s:%s %s", label, colon, value, u.first_on_date().text);
    door_printf("%sTimes on Today%s:%s %-24d", label, colon, value, byte_value(u.times_on_today()));
    door_println("%sTotal Logons    %s:%s %d", label, colon, value, signed16(u.logons()));
    door_printf("%sSpent on Today%s:%s %-24.24s", label, colon, value,
                duration_text(whole_seconds(u.time_on_today())).text);
    door_println("%sChains Run      %s:%s %d", label, colon, value, signed16(u.chains_run()));
    // The format rounds here, while whole_seconds drops the fraction: 89.6 shows as 90, not 89.
    door_printf("%sExtratime     %s:%s %-24.0f", label, colon, value, static_cast<double>(u.extra_time()));
    door_println("%sGFiles read     %s:%s %d", label, colon, value, signed16(u.gfiles_read()));
    door_printf("%sFeedback Today%s:%s %-24d", label, colon, value, signed16(u.feedback_today()));
    door_println("%sTime in Bank    %s:%s %d", label, colon, value, signed16(u.time_in_bank()));
    door_printf("%sPosts Today   %s:%s %-24d", label, colon, value, signed16(u.posts_today()));
    door_println("%sTime Online     %s:%s %s", label, colon, value,
                 duration_text(whole_seconds(u.time_online())).text);
    door_printf("%sEmail Today   %s:%s %-24d", label, colon, value, signed16(u.email_today()));
    door_println("%sGold            %s:%s %0.0f", label, colon, value, static_cast<double>(u.gold()));
}

}  // namespace vane
