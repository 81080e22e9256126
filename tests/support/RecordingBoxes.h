#pragma once

#include "report/MessageBoxes.h"

#include <QString>
#include "support/QtPrinters.h"
#include <functional>
#include <vector>

namespace testsupport {

// Stands in for the message boxes and remembers every box "shown".
class RecordingBoxes : public report::MessageBoxes {
public:
    struct Box {
        bool exclamation;
        QString title;
        QString text;
    };
    void warning(const QString& title, const QString& text) override { show({true, title, text}); }
    void plain(const QString& title, const QString& text) override { show({false, title, text}); }

    std::vector<Box> shown;
    // Runs as each box is shown, while the code under test waits for it.
    std::function<void()> onShow;

private:
    void show(Box box) {
        shown.push_back(std::move(box));
        if (onShow) onShow();
    }
};

}  // namespace testsupport
