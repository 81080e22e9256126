#pragma once

#include <QString>

namespace report {

// Modal message boxes with a single OK button. Behind an interface so tests
// can record what would have been shown.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Exclamation icon.
    virtual void warning(const QString& title, const QString& text) = 0;
    // No icon.
    virtual void plain(const QString& title, const QString& text) = 0;
};

// The program's title: its window captions and plain information boxes.
inline constexpr const char* kProgramTitle = "Stavrix";

}  // namespace report
