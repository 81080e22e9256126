#pragma once

namespace ui {

// A window's mouse pointer setting, in the numbering the pages use.
enum class Pointer { Default = 0, Busy = 11, Custom = 99 };

}  // namespace ui
