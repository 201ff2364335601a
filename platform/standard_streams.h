#pragma once

#include <memory>

#include "engine/base/file_system.h"
#include "engine/stream/image_stream.h"

namespace sundrel {

// Standard output as a merge's target: written as the pieces are checked.
std::unique_ptr<OutputFile> standard_output_file();

// Standard input as a split's image, of a length known only at its end. It is read in
// full blocks, as a pipe delivers them.
std::unique_ptr<ImageStream> standard_input_stream();

}  // namespace sundrel
