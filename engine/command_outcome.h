#pragma once

namespace sundrel {

// Whether a command ran to its end, or stopped at a check, a failure or a No.
enum class CommandOutcome { completed, stopped };

}  // namespace sundrel
