#pragma once

#include "shell/MessageBoxes.h"

#include <QString>
#include "support/QtPrinters.h"
#include <vector>

namespace testsupport {

// Stands in for the message boxes and remembers every box "shown".
class RecordingBoxes : public shell::MessageBoxes {
public:
    struct Box {
        bool exclamation;
        QString title;
        QString text;
    };
    void warning(const QString& title, const QString& text) override { shown.push_back({true, title, text}); }
    void plain(const QString& title, const QString& text) override { shown.push_back({false, title, text}); }

    std::vector<Box> shown;
};

}  // namespace testsupport
