// The host's chain file: the caller and the board, one value per line.
#pragma once

namespace vane {

// Reads and parses the chain file at `path` into door_session.
// Returns 0, or -1 when the file cannot be opened.
int read_chain_file(const char* path);

}  // namespace vane
