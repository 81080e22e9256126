#pragma once

#include <vector>

namespace exporter {

class OutputFile;

// Puts every finished file of an export in its target's place, all or
// none: whatever would stop a swap is looked for before the first one, and
// a swap that still fails puts back the files already swapped, so the
// targets hold either every new file or every old one. A single file is
// swapped in one step. Throws the failure that stopped it.
void replaceAll(const std::vector<OutputFile*>& files);

}  // namespace exporter
