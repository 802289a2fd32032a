#include <QApplication>
#include <gtest/gtest.h>

// fontconfig keeps its caches until exit by design; under the leak checker
// they would fail every test that lays out text with a system font.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
