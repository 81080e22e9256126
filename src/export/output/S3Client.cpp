/*
 * Sends signed HTTP requests to an S3-compatible object store through libcurl, reached via
 * curlLibrary(). urlOf builds path-style or virtual-host URLs with a percent-encoded bucket and
 * key. send and fetch both go through request, which retries transient failures with growing
 * pauses and turns curl errors into core::Failure. once performs a single transfer: libcurl signs
 * it with SigV4, and callbacks sharing a Transfer collect the status, body and ETag. The stop
 * token cancels both a running transfer, through the progress callback, and the pause between
 * tries, unless the call asks to run even when stopped. element extracts one tag's text from an
 * XML answer.
 */
#include "export/output/S3Client.h"

#include "core/Error.h"
#include "core/Failure.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUrl>

#include "export/output/CurlLibrary.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

namespace exporter {
namespace {

// This counts all attempts, so there are at most 3 pauses: 400, 800 and 1600 ms.
constexpr int kTries = 4;
// A body this small is signed by its hash; a part is sent unsigned, as the
// store allows, so that its bytes are not read twice.
constexpr std::size_t kHashedBody = 64 * 1024;
constexpr long kConnectSeconds = 15;
// A transfer that moves no byte for this long has stalled.
constexpr long kStallSeconds = 60;
// The clean-up after a cancel waits this long at most.
constexpr long kCleanUpSeconds = 10;

// The user data shared by the body, header and progress callbacks of one transfer; stop points at
// the client's token.
struct Transfer {
    const std::stop_token* stop = nullptr;
    bool evenIfStopped = false;
    S3Response response;
    QFile* into = nullptr;  // where an object's bytes go; none: the body
    CURL* easy = nullptr;
};

// The status is read when the first body chunk arrives, because the headers are complete by then.
// A 200 body goes to the file, and a short file write returns 0, which makes libcurl abort with
// CURLE_WRITE_ERROR. Any other answer is kept in response.body for the error message.
std::size_t bodyOf(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const auto bytes = static_cast<qsizetype>(size * count);
    if (t->into != nullptr) {
        // Only an object's bytes go to the file, never an error's answer.
        if (t->response.status == 0) curlLibrary().easyGetinfo(t->easy, CURLINFO_RESPONSE_CODE, &t->response.status);
        if (t->response.status == 200) return t->into->write(data, bytes) == bytes ? size * count : 0;
    }
    t->response.body.append(data, bytes);
    return size * count;
}

std::size_t headerOf(char* data, std::size_t size, std::size_t count, void* user) {
    const QByteArray line(data, static_cast<qsizetype>(size * count));
    // Header names are case-insensitive (and lower case over HTTP/2).
    if (line.size() > 5 && qstrnicmp(line.constData(), "etag:", 5) == 0)
        static_cast<Transfer*>(user)->response.etag = line.mid(5).trimmed();
    return size * count;
}

int progressOf(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* t = static_cast<const Transfer*>(user);
    // A non-zero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which request() raises
    // as a cancel.
    return !t->evenIfStopped && t->stop->stop_requested() ? 1 : 0;
}

// Only these transient codes get another attempt; any other code, such as CURLE_COULDNT_CONNECT,
// fails at once.
bool retried(CURLcode code) {
    return code == CURLE_OPERATION_TIMEDOUT || code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR ||
           code == CURLE_GOT_NOTHING || code == CURLE_PARTIAL_FILE;
}

QByteArray payloadHash(const char* body, std::size_t size) {
    // A body of exactly 64 KiB is still hashed, while one byte more is sent unsigned. A null body
    // is hashed as empty.
    if (size > kHashedBody) return "UNSIGNED-PAYLOAD";
    return QCryptographicHash::hash(QByteArrayView(body ? body : "", static_cast<qsizetype>(size)),
                                    QCryptographicHash::Sha256)
        .toHex();
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Headers = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

}  // namespace

S3Client::S3Client(S3Settings settings, std::stop_token stop) : settings_(std::move(settings)), stop_(std::move(stop)) {
    // Calls curlLibrary() once here, so its setup happens when the client is made rather than at
    // the first request.
    curlLibrary();
}

// Unreserved characters are kept, slashes are kept only when keepSlash is set, and every other
// UTF-8 byte becomes %XX in upper case. For example, key "a b/ü" becomes "a%20b/%C3%BC".
QByteArray S3Client::encode(const QString& text, bool keepSlash) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
            u == '_' || u == '~' || (keepSlash && u == '/')) {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

// Takes the first <tag> without attributes up to the next closing tag, and returns a null QString
// if either is missing. &amp; is decoded last, so "&amp;lt;" yields "&lt;" and not "<".
QString S3Client::element(const QByteArray& xml, const char* tag) {
    const QByteArray open = QByteArray("<") + tag + '>';
    const qsizetype from = xml.indexOf(open);
    if (from < 0) return QString();
    const qsizetype start = from + open.size();
    const qsizetype end = xml.indexOf(QByteArray("</") + tag + '>', start);
    if (end < 0) return QString();
    QString text = QString::fromUtf8(xml.mid(start, end - start));
    text.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&apos;"), QLatin1String("'"));
    return text.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

QByteArray S3Client::urlOf(const QString& bucket, const QString& key, const QByteArray& query) const {
    QByteArray url;
    // Path style appends the bucket to the endpoint as given. Virtual-host style puts the bucket
    // before the endpoint's authority and drops any path the endpoint has. An empty key still ends
    // the URL with '/'.
    if (settings_.pathStyle) {
        url = settings_.endpoint.toUtf8() + '/' + encode(bucket, false);
    } else {
        const QUrl endpoint(settings_.endpoint);
        url = endpoint.scheme().toUtf8() + "://" + encode(bucket, false) + '.' + endpoint.authority().toUtf8();
    }
    url += '/' + encode(key, true);
    if (!query.isEmpty()) url += '?' + query;
    return url;
}

S3Response S3Client::send(const char* method, const QString& bucket, const QString& key, const QByteArray& query,
                          const char* body, std::size_t size, bool evenIfStopped) const {
    return request(method, urlOf(bucket, key, query), body, size, evenIfStopped, nullptr);
}

S3Response S3Client::fetch(const QString& bucket, const QString& key, QFile& into) const {
    return request("GET", urlOf(bucket, key, QByteArray()), nullptr, 0, false, &into);
}

S3Response S3Client::request(const char* method, const QByteArray& url, const char* body, std::size_t size,
                             bool evenIfStopped, QFile* into) const {
    for (int attempt = 1;; ++attempt) {
        if (!evenIfStopped && stop_.stop_requested()) core::raiseCancelled();
        // The file is emptied before each attempt, so a retry does not append to a partial
        // download.
        if (into != nullptr && (!into->seek(0) || !into->resize(0)))
            throw core::Failure(core::fileError(EIO), QStringLiteral("Cannot write %1: %2.")
                                                          .arg(into->fileName(), into->errorString()));
        int code = CURLE_OK;
        S3Response response = once(method, url, body, size, evenIfStopped, into, code);
        if (into != nullptr && code == CURLE_WRITE_ERROR)
            throw core::Failure(core::fileError(EIO), QStringLiteral("Cannot write %1: %2.")
                                                          .arg(into->fileName(), into->errorString()));
        if (into != nullptr && response.status != 200) into->resize(0);
        // A call that runs even when stopped gets exactly one attempt.
        const bool last = attempt == kTries || evenIfStopped;
        if (code == CURLE_ABORTED_BY_CALLBACK) core::raiseCancelled();
        // Any status below 500, including 4xx, goes back to the caller; 5xx is retried until the
        // last attempt, which returns it.
        if (code == CURLE_OK && (response.status < 500 || last)) return response;
        if (code != CURLE_OK && (!retried(static_cast<CURLcode>(code)) || last)) {
            // Connection refused and timeouts keep their own error numbers; every other curl
            // failure is reported as unreachable.
            const int error = code == CURLE_COULDNT_CONNECT ? ECONNREFUSED
                              : code == CURLE_OPERATION_TIMEDOUT ? ETIMEDOUT
                                                                 : EHOSTUNREACH;
            throw core::Failure(core::fileError(error),
                                QStringLiteral("The object store at %1 cannot be reached: %2.")
                                    .arg(settings_.endpoint, QString::fromUtf8(response.body)));
        }
        pause(attempt);
    }
}

S3Response S3Client::once(const char* method, const QByteArray& url, const char* body, std::size_t size,
                          bool evenIfStopped, QFile* into, int& curlCode) const {
    const CurlLibrary& curl = curlLibrary();
    // Each attempt uses a fresh easy handle, freed by Easy when the attempt returns.
    Easy easy(curl.easyInit(), curl.easyCleanup);
    CURL* c = easy.get();
    Transfer transfer{&stop_, evenIfStopped, {}, into, c};
    // This string makes libcurl sign the request with SigV4 for the region, using the key id and
    // secret from CURLOPT_USERPWD as the credentials.
    const QByteArray sigv4 = "aws:amz:" + settings_.region.toUtf8() + ":s3";
    const QByteArray login = settings_.keyId + ':' + settings_.secret;
    curl_slist* list = curl.slistAppend(nullptr, ("x-amz-content-sha256: " + payloadHash(body, size)).constData());
    if (!settings_.sessionToken.isEmpty())
        list = curl.slistAppend(list, ("x-amz-security-token: " + settings_.sessionToken).constData());
    // Every header given is signed as given, even one that only removes a
    // header of libcurl's own: a body's type is therefore named, never removed.
    list = curl.slistAppend(list, "Content-Type: application/octet-stream");
    Headers headers(list, curl.slistFreeAll);
    curl.easySetopt(c, CURLOPT_URL, url.constData());
    curl.easySetopt(c, CURLOPT_CUSTOMREQUEST, method);
    curl.easySetopt(c, CURLOPT_AWS_SIGV4, sigv4.constData());
    curl.easySetopt(c, CURLOPT_USERPWD, login.constData());
    curl.easySetopt(c, CURLOPT_HTTPHEADER, headers.get());
    // POST and PUT always get a body, even an empty one, so libcurl sends a zero length.
    // CURLOPT_CUSTOMREQUEST keeps the chosen method name.
    if (body != nullptr || std::strcmp(method, "POST") == 0 || std::strcmp(method, "PUT") == 0) {
        curl.easySetopt(c, CURLOPT_POSTFIELDS, body ? body : "");
        curl.easySetopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    }
    curl.easySetopt(c, CURLOPT_WRITEFUNCTION, &bodyOf);
    curl.easySetopt(c, CURLOPT_WRITEDATA, &transfer);
    curl.easySetopt(c, CURLOPT_HEADERFUNCTION, &headerOf);
    curl.easySetopt(c, CURLOPT_HEADERDATA, &transfer);
    curl.easySetopt(c, CURLOPT_NOPROGRESS, 0L);
    curl.easySetopt(c, CURLOPT_XFERINFOFUNCTION, &progressOf);
    curl.easySetopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl.easySetopt(c, CURLOPT_NOSIGNAL, 1L);
    curl.easySetopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    // A transfer below 1 byte per second for 60 seconds ends with CURLE_OPERATION_TIMEDOUT, which
    // is retried.
    curl.easySetopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.easySetopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    // Limits the whole transfer to 10 seconds, only for calls that run even when stopped.
    if (evenIfStopped) curl.easySetopt(c, CURLOPT_TIMEOUT, kCleanUpSeconds);
    if (!settings_.caFile.isEmpty()) curl.easySetopt(c, CURLOPT_CAINFO, settings_.caFile.toLocal8Bit().constData());
    char error[CURL_ERROR_SIZE] = {};
    curl.easySetopt(c, CURLOPT_ERRORBUFFER, error);
    curlCode = curl.easyPerform(c);
    if (curlCode != CURLE_OK) {
        // libcurl's detailed message is used when it filled the buffer; otherwise the generic text
        // for the code.
        transfer.response.body = *error ? QByteArray(error) : QByteArray(curl.easyStrerror(CURLcode(curlCode)));
        return transfer.response;
    }
    curl.easyGetinfo(c, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    return transfer.response;
}

void S3Client::pause(int attempt) const {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // The predicate is never true, so only the 200 << attempt ms timeout or a stop ends the wait.
    // After a stop, the next loop iteration in request() raises the cancel.
    woken.wait_for(lock, stop_, std::chrono::milliseconds(200 << attempt), [] { return false; });
}

}  // namespace exporter
