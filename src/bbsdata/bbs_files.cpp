#include "bbsdata/bbs_files.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "door/door_session.h"
#include "door/output.h"
#include "door/text.h"
#include "platform/dos_files.h"

namespace vane {

BbsConfig bbs_config;
BbsStatus bbs_status;

namespace {

// Reads up to `n` bytes of the file `path` into `image`; the bytes beyond
// a short file keep their zeros. Returns false, after saying so, when the
// file does not open.
bool load_image(const std::string& path, std::uint8_t* image, std::size_t n) {
    if (read_file_prefix(path.c_str(), image, n) >= 0) return true;
    door_println("%s not found!  Program Aborted!", path.c_str());
    return false;
}

}  // namespace

Ending load_bbs_files() {
    if (!load_image("CONFIG.DAT", bbs_config.bytes, BbsConfig::kSize)) return end_with(0);
    if (!load_image(dos_join(door_session.data_directory, "STATUS.DAT"), bbs_status.bytes, BbsStatus::kSize))
        return end_with(0);
    if (bbs_status.net_version() == 0) return kGoOn;

    load_network_list(bbs_config.data_dir().text, bbs_config.wwivnet_node());
    return kGoOn;
}

void reset_bbs_files() {
    bbs_config = {};
    bbs_status = {};
    reset_network_list();
}

}  // namespace vane
