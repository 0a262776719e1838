// The host's configuration (CONFIG.DAT), daily status (STATUS.DAT) and
// message networks (NETWORKS.DAT), loaded once at start-up and only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bbsdata/byte_fields.h"
#include "bbsdata/networks.h"
#include "door/ending.h"

namespace vane {

// The 5,660-byte image of CONFIG.DAT. Bytes beyond the end of a short file
// stay zero. Each text is bounded by the room up to the next field used.
struct BbsConfig {
    static constexpr std::size_t kSize = 5660;
    std::uint8_t bytes[kSize] = {};

    // The data directory as a plain prefix (NETWORKS.DAT, the default
    // network's directory).
    FieldText<568> data_dir() const { return field_text<568>(bytes, 204); }
    FieldText<64> system_name() const { return field_text<64>(bytes, 772); }
    FieldText<118> config_sysop_name() const { return field_text<118>(bytes, 836); }
    std::uint16_t wwivnet_node() const { return le16(bytes, 954); }
    std::uint16_t max_users() const { return le16(bytes, 976); }
    std::uint16_t chat_start() const { return le16(bytes, 982); }
    std::uint16_t chat_end() const { return le16(bytes, 984); }
    std::uint16_t event_time() const { return le16(bytes, 986); }
    std::uint16_t net_only_start() const { return le16(bytes, 4702); }
    std::uint16_t net_only_end() const { return le16(bytes, 4704); }
    std::uint32_t registration_number() const { return le32(bytes, 5370); }
};

// The 151-byte image of STATUS.DAT.
struct BbsStatus {
    static constexpr std::size_t kSize = 151;
    std::uint8_t bytes[kSize] = {};

    FieldText<9> status_date() const { return field_text<9>(bytes, 0); }
    FieldText<44> last_active_date() const { return field_text<44>(bytes, 9); }
    FieldText<18> gfiles_date() const { return field_text<18>(bytes, 53); }
    std::uint16_t total_users() const { return le16(bytes, 71); }
    std::uint16_t calls_today() const { return le16(bytes, 75); }
    std::uint16_t posts_today() const { return le16(bytes, 77); }
    std::uint16_t email_today() const { return le16(bytes, 79); }
    std::uint16_t feedback_today() const { return le16(bytes, 81); }
    std::uint16_t uploads_today() const { return le16(bytes, 83); }
    std::uint16_t active_minutes_today() const { return le16(bytes, 85); }
    std::uint32_t calls_to_date() const { return le32(bytes, 94); }
    std::uint16_t host_version() const { return le16(bytes, 100); }
    std::uint16_t net_version() const { return le16(bytes, 102); }
};

extern BbsConfig bbs_config;
extern BbsStatus bbs_status;

// Loads CONFIG.DAT (current directory), STATUS.DAT (the chain file's data
// directory) and, when the host runs networks, NETWORKS.DAT (the configured
// data_dir), then selects network 0. A missing CONFIG.DAT or STATUS.DAT
// is shown as "%s not found!  Program Aborted!" and ends the program with
// exit code 0.
Ending load_bbs_files();

// The steps of load_bbs_files, for a reader that goes on without a file.
// CONFIG.DAT is opened by its bare name in the current directory.
constexpr const char* kConfigFile = "CONFIG.DAT";
// STATUS.DAT in the chain file's data directory; NETWORKS.DAT in
// CONFIG.DAT's.
std::string status_file_path();
std::string networks_file_path();
// Read the file into its image; false, the image unchanged, when it does
// not open.
bool read_config_file();
bool read_status_file();
// When the host runs networks (STATUS.DAT's net_version not 0): the list
// of NETWORKS.DAT, or the one default network when the file holds no
// entry, then network 0 selected.
void read_network_file();

void reset_bbs_files();

}  // namespace vane
