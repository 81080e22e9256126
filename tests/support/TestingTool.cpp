// stavrix-export as the tests and benchmarks run it: the program's own run,
// with what no option chooses taken from the environment.
//   STAVRIX_NAMED_TEMP_FILES=1             temporary files with a hidden name
//   STAVRIX_XLSX_SHEET_ROWS=N              workbook sheets of N rows
//   STAVRIX_PARQUET_ROW_GROUP_ROWS=N       Parquet row groups of N rows
//   STAVRIX_PARQUET_COMPRESSION_THREAD=1   Parquet pages compressed aside
//   STAVRIX_S3_PART_SIZE=N                 objects uploaded in parts of N bytes
#include "app/ExportTool.h"
#include "support/TestTargets.h"

int main(int argc, char** argv) {
    app::ToolSetup setup;
    const auto partSize = static_cast<std::size_t>(qMax(0, qEnvironmentVariableIntValue("STAVRIX_S3_PART_SIZE")));
    setup.targets = [partSize](exporter::S3Options store) {
        store.partSize = partSize;
        return testTargets(std::move(store));
    };
    setup.tuning.sheetRows = qEnvironmentVariableIntValue("STAVRIX_XLSX_SHEET_ROWS");
    setup.tuning.rowGroupRows = static_cast<std::size_t>(qMax(0, qEnvironmentVariableIntValue("STAVRIX_PARQUET_ROW_GROUP_ROWS")));
    setup.tuning.pagesOnThread = qEnvironmentVariableIntValue("STAVRIX_PARQUET_COMPRESSION_THREAD") == 1;
    return app::runExportTool(argc, argv, setup);
}
