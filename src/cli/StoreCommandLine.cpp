#include "cli/StoreCommandLine.h"

#include "cli/OptionTable.h"

namespace cli {

bool readStoreOptions(const OptionValues& given, exporter::S3Options& store, QString& error) {
    store = exporter::S3Options();
    for (const Opt id : {Opt::S3Endpoint, Opt::S3Region, Opt::S3Ca}) {
        // An option not given reads as empty and is fine; only a given one that trims to nothing
        // is refused.
        if (given.isSet(id) && given.value(id).trimmed().isEmpty()) {
            error = QStringLiteral("--%1 needs a value.").arg(option(id).longName());
            return false;
        }
    }
    const QString endpoint = given.value(Opt::S3Endpoint);
    if (!endpoint.isEmpty() && !endpoint.startsWith(QLatin1String("http://")) &&
        !endpoint.startsWith(QLatin1String("https://"))) {
        error = QStringLiteral("Invalid --s3-endpoint \"%1\": give it as http://host:port or https://host.").arg(endpoint);
        return false;
    }
    store.endpoint = endpoint;
    store.region = given.value(Opt::S3Region);
    store.pathStyle = given.isSet(Opt::S3PathStyle);
    store.caFile = given.value(Opt::S3Ca);
    return true;
}

}  // namespace cli
