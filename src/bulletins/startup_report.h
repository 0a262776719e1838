// What is new since the caller's last visit, shown once at start-up: the
// news sections, then the bulletins that are new or updated (the reader,
// with required reading), and the end of the visit stored in VANELAST.DAT.
#pragma once

namespace vane {

// `news_file` is the system-news path of the options.
void startup_report(const char* news_file);

}  // namespace vane
