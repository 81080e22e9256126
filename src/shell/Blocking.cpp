#include "shell/Blocking.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <mutex>
#include <thread>

namespace shell::detail {

void runOffThread(std::function<void()> job) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        job();
        return;
    }

    struct Shared {
        std::mutex mutex;
        bool done = false;
        QEventLoop* loop = nullptr;
    };
    auto shared = std::make_shared<Shared>();
    QEventLoop loop;
    shared->loop = &loop;

    // Detached: if the program ends while the call is blocked, nothing waits
    // for it. The shared block outlives whichever side finishes last.
    std::thread([shared, job = std::move(job)] {
        job();
        std::lock_guard lock(shared->mutex);
        shared->done = true;
        if (shared->loop != nullptr) {
            QMetaObject::invokeMethod(shared->loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
    }).detach();

    for (;;) {
        {
            std::lock_guard lock(shared->mutex);
            if (shared->done) {
                shared->loop = nullptr;
                break;
            }
        }
        // An exit request from elsewhere must not end the wait early: the
        // caller's locals are still in use by the worker.
        loop.exec(QEventLoop::AllEvents);
    }
}

}  // namespace shell::detail
