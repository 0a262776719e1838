// The sysop's editor of the bulletin table: add, delete, insert, list and
// modify slots, and edit the seven fields of one slot. Changes are saved
// after an edit that changed something and after each deletion. The
// caller of bulletin_maintenance checks that the caller is the sysop.
#pragma once

#include <cstdint>

namespace vane {

// Given to edit_bulletin instead of a slot index: the lowest unused slot.
constexpr std::uint16_t FIRST_FREE_SLOT = 99;

void bulletin_maintenance();
// Edits slot index 0-39, or the lowest unused one for FIRST_FREE_SLOT
// (nothing at all when every slot is used).
void edit_bulletin(std::uint16_t slot);
void delete_bulletin();
void insert_bulletin();
void modify_bulletin();
void list_bulletin_slots();

// The date a new slot gets: "mm/dd/yy" of today, the year as its last two
// digits, so that it fits the 8 characters of the date field from 2000 on.
// REQUIRES: out holds 9 bytes.
void default_bulletin_date(char* out);

}  // namespace vane
