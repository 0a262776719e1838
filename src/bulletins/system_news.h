// The system news: a text file of sections, each begun by a line whose
// first character is '~' followed by the section's date "mm/dd/yy".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bulletins/news_dates.h"

namespace vane {

// Shows the sections of the news file `news_file` (the path VANE.CFG
// names): with show_all 0 those newer than the caller's last logon date,
// and only when the file changed after the last visit; with show_all 1
// every section. Silent when the file does not open.
void show_system_news(std::uint16_t show_all, const char* news_file);

// The dates of the file's sections in file order, as the news screens find
// them (each line whose first character is '~', the date after it); false
// when the file does not open or none is named.
bool news_section_dates(const char* news_file, std::vector<std::string>& dates);

}  // namespace vane
