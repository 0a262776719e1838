// How a step that may have to end the program says so.
#pragma once

namespace vane {

// What such a step hands back: nothing, or the exit code the program is to
// end with. Whoever receives an ending stops and passes it up at once; the
// program ends in one place, run_program.
struct [[nodiscard]] Ending {
    int code = -1;  // -1 while the program goes on

    explicit operator bool() const { return code >= 0; }
};

// The program goes on.
constexpr Ending kGoOn{};

// The program is to end with exit code `code`.
constexpr Ending end_with(int code) { return Ending{code}; }

}  // namespace vane
