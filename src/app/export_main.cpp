/*
 * Runs stavrix-export with the default setup and returns its exit status.
 */
#include "app/ExportTool.h"

int main(int argc, char** argv) { return app::runExportTool(argc, argv); }
