// The main of every test executable: one QApplication for the whole run, so
// widget tests and event-loop tests alike have the objects they need.
#include <QApplication>
#include <gtest/gtest.h>

// fontconfig keeps its caches until exit by design; under the leak checker
// they would fail every test that lays out text with a system font.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
