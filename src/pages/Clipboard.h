#pragma once

#include <QString>

namespace pages {

// Where the output page copies its command line to. Behind an interface so
// tests can read what was copied.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
};

// The desktop's clipboard.
class QtClipboard : public Clipboard {
public:
    void setText(const QString& text) override;
};

}  // namespace pages
