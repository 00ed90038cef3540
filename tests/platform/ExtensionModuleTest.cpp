#include "GnDecoder/platform/ExtensionModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "GnDecoder/platform/CWinApp.h"

namespace {

const int firstTemplate = 1;
const int secondTemplate = 2;

bool IsLinked(const void* handle) {
    const std::vector<const void*> modules = AfxLinkedModules();
    return std::find(modules.begin(), modules.end(), handle) != modules.end();
}

TEST(ExtensionModule, InitialisationNeedsAHandle) {
    AFX_EXTENSION_MODULE module;
    EXPECT_FALSE(AfxInitExtensionModule(module, nullptr));
    EXPECT_FALSE(module.bInitialized);
    EXPECT_TRUE(AfxInitExtensionModule(module, &module));
    EXPECT_TRUE(module.bInitialized);
    EXPECT_EQ(module.hModule, &module);
}

TEST(ExtensionModule, LinkedModulesServeTheirResourcesUntilTerminated) {
    const std::array<AFX_RESOURCE, 1> resources{{{AfxResourceType::Dialog, 4711, &firstTemplate}}};
    AFX_EXTENSION_MODULE module{.resources = resources};
    ASSERT_TRUE(AfxInitExtensionModule(module, &module));
    EXPECT_EQ(AfxFindResource(AfxResourceType::Dialog, 4711), nullptr);

    new CDynLinkLibrary(module);
    EXPECT_TRUE(IsLinked(&module));
    const AFX_RESOURCE* found = AfxFindResource(AfxResourceType::Dialog, 4711);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->data, &firstTemplate);
    EXPECT_EQ(AfxFindResource(AfxResourceType::Dialog, 4712), nullptr);

    AfxTermExtensionModule(module);
    EXPECT_FALSE(IsLinked(&module));
    EXPECT_FALSE(module.bInitialized);
    EXPECT_EQ(AfxFindResource(AfxResourceType::Dialog, 4711), nullptr);
}

TEST(ExtensionModule, NewestModuleWinsAndTerminationIsPerModule) {
    const std::array<AFX_RESOURCE, 1> older{{{AfxResourceType::Dialog, 99, &firstTemplate}}};
    const std::array<AFX_RESOURCE, 1> newer{{{AfxResourceType::Dialog, 99, &secondTemplate}}};
    AFX_EXTENSION_MODULE first{.resources = older};
    AFX_EXTENSION_MODULE second{.resources = newer};
    ASSERT_TRUE(AfxInitExtensionModule(first, &first));
    ASSERT_TRUE(AfxInitExtensionModule(second, &second));
    new CDynLinkLibrary(first);
    new CDynLinkLibrary(second);

    EXPECT_EQ(AfxFindResource(AfxResourceType::Dialog, 99)->data, &secondTemplate);
    AfxTermExtensionModule(second);
    EXPECT_TRUE(IsLinked(&first));
    EXPECT_EQ(AfxFindResource(AfxResourceType::Dialog, 99)->data, &firstTemplate);
    AfxTermExtensionModule(first);
    EXPECT_EQ(AfxFindResource(AfxResourceType::Dialog, 99), nullptr);
}

TEST(ExtensionModule, ModuleHandleNamesTheLoadedFile) {
    const void* handle = AfxModuleHandleOf(reinterpret_cast<const void*>(&AfxFindResource));
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(AfxModuleFileName(handle).find("libGnPlatform.so"), std::string::npos);
    EXPECT_EQ(AfxModuleFileName(nullptr), "");
}

TEST(CWinApp, IsTheCurrentApplicationWhileItLives) {
    EXPECT_EQ(AfxGetModuleState(), AfxGetModuleState());
    EXPECT_EQ(AfxGetModuleState()->m_pCurrentWinApp, nullptr);
    {
        CWinApp app;
        EXPECT_EQ(AfxGetModuleState()->m_pCurrentWinApp, &app);
        {
            CWinApp second;
            EXPECT_EQ(AfxGetModuleState()->m_pCurrentWinApp, &second);
        }
        // The second cleared the pointer; the first is no longer current.
        EXPECT_EQ(AfxGetModuleState()->m_pCurrentWinApp, nullptr);
    }
    EXPECT_EQ(AfxGetModuleState()->m_pCurrentWinApp, nullptr);
}

}  // namespace
