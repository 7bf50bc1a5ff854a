#include "editor/KorvaneLinkLauncher.h"
#include "support/OfflineUpdates.h"

#include <gtest/gtest.h>

namespace
{
// No test reaches the network or opens a browser unless it says so: the product's update service is
// registered without a feed, and opening an address fails the test that did it.
class OfflineEnvironment final : public ::testing::Environment
{
    void SetUp() override
    {
        OfflineUpdates::install();
        previous = KorvaneGUI::LinkLauncher::replace ([] (const juce::String& address) { ADD_FAILURE() << "a test opened " << address; });
    }

    void TearDown() override
    {
        KorvaneGUI::LinkLauncher::replace (std::move (previous));
    }

    KorvaneGUI::LinkLauncher::Function previous;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new OfflineEnvironment);
} // namespace
