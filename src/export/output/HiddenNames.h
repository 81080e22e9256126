#pragma once

#include <QByteArray>

#include <functional>

namespace exporter {

// Makes a file under a fresh hidden name beside `target` with
// create(name) — "." + its name + "." and random letters, the name cut
// (at the start of a UTF-8 character) where the folder allows no longer
// one — trying other names while one is taken. Each name is held in
// platform::TemporaryFiles before it exists, so no way out leaves it behind
// unseen; `slot` gets its slot. Returns 0, or the error that stopped it.
int createUnderFreshName(const QByteArray& target, const std::function<bool(const char*)>& create,
                         QByteArray& name, int& slot);

}  // namespace exporter
