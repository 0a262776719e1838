#include "platform/process.h"

#include <cstdlib>

#include "platform/platform.h"

namespace vane {

void end_program(int code) {
    if (platform.console != nullptr) platform.console->flush();
    std::exit(code);
}

}  // namespace vane
