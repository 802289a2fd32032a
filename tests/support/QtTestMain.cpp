// The main of every test executable: one QApplication for the whole run, so
// widget tests and event-loop tests alike have the objects they need.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
