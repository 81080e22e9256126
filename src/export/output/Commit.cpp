#include "export/output/Commit.h"

#include "export/output/OutputFile.h"

namespace exporter {

void replaceAll(const std::vector<OutputFile*>& files) {
    if (files.size() == 1) {
        files.front()->commit();
        return;
    }
    for (const OutputFile* f : files) f->checkReplaceable();
    std::size_t swapped = 0;
    try {
        for (; swapped < files.size(); ++swapped) files[swapped]->swapIn();
    } catch (...) {
        while (swapped > 0) files[--swapped]->putBack();
        throw;
    }
    for (OutputFile* f : files) f->dropOld();
}

}  // namespace exporter
