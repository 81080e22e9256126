#pragma once

#include "export/engine/LoadData.h"

// The request and columns the LOAD DATA tests start from: a file that
// comes back exactly.
namespace {

exporter::ExportRequest roundTrip() {
    exporter::ExportRequest r;
    r.items.push_back({exporter::TableSource{QStringLiteral("orders"), {}, {}},
                       QStringLiteral("/data/it's here/orders.csv")});
    r.format.quoting = exporter::Quoting::Needed;
    r.format.nullText = "NULL";
    r.format.binary = exporter::BinaryEncoding::Hex;
    return r;
}

const exporter::ResultColumns kColumns{
    {"id", "note", "pic", "we`ird", "raw"},
    {{false, true}, {false, false}, {true, false}, {false, false}, {true, false}},
    {},
};

}  // namespace
