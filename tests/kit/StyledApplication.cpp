// Kit tests look at widgets as the application shows them: with our fonts,
// palette and style sheet applied to the test run's QApplication.
#include "ui/kit/Style.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {
class StyledApplication final : public ::testing::Environment {
public:
    void SetUp() override { brevaro::kit::applyStyle(*qApp); }
};

[[maybe_unused]] ::testing::Environment* const styled =
    ::testing::AddGlobalTestEnvironment(new StyledApplication);
} // namespace
