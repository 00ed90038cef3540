// Loads the built library with dlopen and unloads it with dlclose, and watches it join and
// leave the process's chain of modules.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "GnDecoder/platform/CSemaphore.h"
#include "GnDecoder/platform/ExtensionModule.h"

namespace {

bool LibraryIsLinked() {
    for (const void* handle : AfxLinkedModules()) {
        if (AfxModuleFileName(handle).find("libGnDecoder.so") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// SemaphoreProvider::GetSemaphore and GetChartSemaphore, looked up by their linkage names.
// The class has no fields; any object serves as `this`.
struct SemaphoreProviderStandIn {};
using Getter = CSemaphore* (*)(SemaphoreProviderStandIn*);

TEST(Module, JoinsTheChainWhileLoaded) {
    ASSERT_FALSE(LibraryIsLinked());
    void* library = dlopen(GNDECODER_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_TRUE(LibraryIsLinked());

    auto shared =
        reinterpret_cast<Getter>(dlsym(library, "_ZN17SemaphoreProvider12GetSemaphoreEv"));
    auto chart =
        reinterpret_cast<Getter>(dlsym(library, "_ZN17SemaphoreProvider17GetChartSemaphoreEv"));
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(chart, nullptr);
    SemaphoreProviderStandIn provider;
    CSemaphore* semaphore = shared(&provider);
    EXPECT_EQ(shared(&provider), semaphore);
    EXPECT_NE(chart(&provider), semaphore);
    EXPECT_TRUE(semaphore->Lock(0));
    EXPECT_TRUE(semaphore->Unlock());

    EXPECT_EQ(dlclose(library), 0);
    EXPECT_FALSE(LibraryIsLinked());
}

TEST(Module, CanBeLoadedAgainAfterUnloading) {
    for (int round = 0; round < 3; ++round) {
        void* library = dlopen(GNDECODER_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        EXPECT_TRUE(LibraryIsLinked());
        ASSERT_EQ(dlclose(library), 0);
        EXPECT_FALSE(LibraryIsLinked());
    }
}

}  // namespace
