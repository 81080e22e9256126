#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests of the core run with the application object stavrix-export has: no
// windows, so nothing here can come to depend on them.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
