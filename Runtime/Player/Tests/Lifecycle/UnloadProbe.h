#pragma once

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Player/Loading/Tests/LoadingTestSupport.h"

#include <string>

// An asset that records its deletion in SceneLog() as "<value>:deleted", with
// " manager" appended while the player settings' slot is still set.
class UnloadProbe : public TestAsset
{
public:
    static constexpr int kClassID = 295;
    static constexpr int kBaseClassID = TestAsset::kClassID;
    static constexpr const char* kClassName = "UnloadProbe";

    explicit UnloadProbe(MemoryLabel label) : TestAsset(label) {}
    ~UnloadProbe() override;
    int GetClassID() const override { return kClassID; }
};

inline void RegisterLifecycleTestClasses()
{
    RegisterObjectClassCallbacks<UnloadProbe>();
}
