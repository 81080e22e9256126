#include "core/Failure.h"

#include <new>

namespace core {

Failure::Failure(int number, QString description)
    : number_(number), description_(std::move(description)), what_(description_.toStdString()) {}

QString describeCurrentException() {
    try {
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

}  // namespace core
