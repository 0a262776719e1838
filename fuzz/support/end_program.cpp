// The fuzz build's end of the program: the exit code goes back to the
// target, which catches it where the real program's process would have
// ended, so one input's early end does not end the fuzzer.
#include "platform/process.h"

#include "platform/platform.h"
#include "support/fuzz_harness.h"

namespace vane {

void end_program(int code) {
    if (platform.console != nullptr) platform.console->flush();
    throw fuzz::ProgramEnd{code};
}

}  // namespace vane
