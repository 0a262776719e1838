/*
 * Defines the shared backends, null at first: local_now() needs the clock set.
 */
#include "platform/platform.h"

namespace vane {

Platform platform;

LocalTime local_now() { return platform.clock->local(platform.clock->now()); }

}  // namespace vane
