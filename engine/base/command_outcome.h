#pragma once

namespace sundrel {

// Whether a command ran to its end, stopped at a check, a failure or a No, or was
// cancelled by the user (its files are then as they were before it started).
enum class CommandOutcome { completed, stopped, cancelled };

}  // namespace sundrel
