/*
 * Builds failures: the constructor keeps a narrow copy of the description for what(), helpers make
 * the cancel and out-of-memory failures, and describeCurrentException turns the exception being
 * handled into user text.
 */
#include "core/Failure.h"

#include <cerrno>
#include <new>

namespace core {

Failure::Failure(std::error_code code, QString description)
    : code_(code), description_(std::move(description)), what_(description_.toStdString()) {}

QString describeCurrentException() {
    try {
        // Rethrows the exception being handled, so this must be called only inside a catch block.
        throw;
    } catch (const Failure& f) {
        return f.description();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unexpected failure");
    }
}

Failure cancelled() { return Failure(cancelledError(), QStringLiteral("Cancelled.")); }

void raiseCancelled() { throw cancelled(); }

Failure outOfMemory(const QString& description) { return Failure(fileError(ENOMEM), description); }

}  // namespace core
