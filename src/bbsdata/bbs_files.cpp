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
// a short file keep their zeros. False when the file does not open.
bool load_image(const std::string& path, std::uint8_t* image, std::size_t n) {
    return read_file_prefix(path.c_str(), image, n) >= 0;
}

Ending missing_file(const std::string& path) {
    door_println("%s not found!  Program Aborted!", path.c_str());
    return end_with(0);
}

}  // namespace

std::string status_file_path() { return dos_join(door_session.data_directory, "STATUS.DAT"); }

std::string networks_file_path() { return dos_join(bbs_config.data_dir().text, "NETWORKS.DAT"); }

bool read_config_file() { return load_image(kConfigFile, bbs_config.bytes, BbsConfig::kSize); }

bool read_status_file() { return load_image(status_file_path(), bbs_status.bytes, BbsStatus::kSize); }

Ending load_bbs_files() {
    if (!read_config_file()) return missing_file(kConfigFile);
    if (!read_status_file()) return missing_file(status_file_path());
    read_network_file();
    return kGoOn;
}

void read_network_file() {
    if (bbs_status.net_version() == 0) return;

    load_network_list(bbs_config.data_dir().text, bbs_config.wwivnet_node());
}

void reset_bbs_files() {
    bbs_config = {};
    bbs_status = {};
    reset_network_list();
}

}  // namespace vane
