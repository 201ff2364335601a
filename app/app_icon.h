#pragma once

#include <QIcon>

namespace sundrel {

// The program's icon in its 16 and 32 pixel images, built into the program.
QIcon program_icon();

}  // namespace sundrel
