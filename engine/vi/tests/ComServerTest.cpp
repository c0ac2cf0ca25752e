/*
 * Tests a registry that maps component names to creation functions. RegisterComponent stores a
 * name with its factory, and CreateInstance finds the name and calls that factory. InitComServer
 * empties the registry, and SetUp calls it, so each test starts with no registrations. A local
 * reference-counted component records how many instances exist in a shared counter. The tests use
 * it to check that failed creations leave no object behind and that the last Release destroys the
 * object.
 */
#include <gtest/gtest.h>

#include "ViTestSupport.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"

using namespace _tavin_vi;
using _tavin_framework::IVInterface;

namespace {

// Number of CounterComponent objects constructed and not yet destroyed, shared across tests, so
// each test must release what it creates for later checks of zero to hold.
int alive = 0;

// A component as the engine builds them: a counted allocation of one, reference-counted,
// offering one interface.
class CounterComponent final : public IVInterface {
public:
    CounterComponent() { ++alive; }
    ~CounterComponent() { --alive; }
    // Succeeds only for a non-null out and the exact name tavin_base_counter_interface; it adds a
    // reference before handing out this, so the caller owns exactly one reference.
    uint32_t QueryInterface(const CVString& name, IVInterface** out) override {
        if (!out || name.Compare("tavin_base_counter_interface") != 0) return kVComNoInterface;
        AddRef();
        *out = this;
        return kVComOk;
    }
    int AddRef() override { return ++refs_; }
    // The count is read into left before VDelete, so no member is touched after the object frees
    // itself; VDelete matches the VNew allocation in CreateCounter.
    int Release() override {
        const int left = --refs_;
        if (left == 0) VDelete(this);
        return left;
    }

private:
    // Starts at zero, so the reference added by the first QueryInterface is the only one and its
    // Release destroys the object.
    int refs_ = 0;
};

// If the component refuses the interface it still holds zero references, so it is deleted directly
// and out is nulled, which is why the test sees out cleared and alive back at 0.
uint32_t CreateCounter(const CVString& interfaceName, IVInterface** out) {
    if (!out) return kVComNoInterface;
    CounterComponent* object = VNew<CounterComponent>(V_FILE_LINE);
    if (!object) return kVComNoInterface;
    const uint32_t result = object->QueryInterface(interfaceName, out);
    if (result != kVComOk) {
        VDelete(object);
        *out = nullptr;
    }
    return result;
}

// Returns a distinctive code without creating anything, letting a test see that CreateInstance
// passes the factory's result through unchanged.
uint32_t CreateNothing(const CVString&, IVInterface**) { return 0x12345678; }

class ComServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vitest::EngineStarted());
        ASSERT_EQ(CVComServer::InitComServer(), kVComOk);
    }
};

TEST_F(ComServerTest, ResultCodes) {
    // A non-null sentinel shows that a lookup of an unregistered name leaves out untouched.
    IVInterface* out = reinterpret_cast<IVInterface*>(0x1);
    EXPECT_EQ(CVComServer::CreateInstance(CVString("tavin_base_counter_0"), CVString("tavin_base_counter_interface"), &out),
              0x8000FFFFu);
    EXPECT_EQ(out, reinterpret_cast<IVInterface*>(0x1));  // untouched

    EXPECT_EQ(CVComServer::RegisterComponent(CVString("tavin_base_counter_0"), &CreateCounter), 0u);
    EXPECT_EQ(CVComServer::CreateInstance(CVString("tavin_base_counter_0"), CVString("tavin_base_other_interface"), &out),
              0x80004001u);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CVComServer::CreateInstance(CVString("tavin_base_counter_0"), CVString("tavin_base_counter_interface"), nullptr),
              0x80004001u);
    EXPECT_EQ(alive, 0);

    ASSERT_EQ(CVComServer::CreateInstance(CVString("tavin_base_counter_0"), CVString("tavin_base_counter_interface"), &out), 0u);
    ASSERT_NE(out, nullptr);
    // One object with one reference: AddRef then two Releases trace the count 2, 1, 0, and the
    // last Release destroys it.
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(out->AddRef(), 2);
    EXPECT_EQ(out->Release(), 1);
    EXPECT_EQ(out->Release(), 0);
    EXPECT_EQ(alive, 0);
}

TEST_F(ComServerTest, FirstRegistrationStaysAndNamesAreCaseSensitive) {
    EXPECT_EQ(CVComServer::RegisterComponent(CVString("tavin_map_style_0"), &CreateNothing), 0u);
    // Registering a name a second time is refused, and the later CreateInstance returns
    // CreateNothing's code, so the first factory stays; an empty name is refused as well.
    EXPECT_EQ(CVComServer::RegisterComponent(CVString("tavin_map_style_0"), &CreateCounter), 0x8000FFFFu);
    EXPECT_EQ(CVComServer::RegisterComponent(CVString(), &CreateCounter), 0x8000FFFFu);
    IVInterface* out = nullptr;
    EXPECT_EQ(CVComServer::CreateInstance(CVString("tavin_map_style_0"), CVString("tavin_map_style_engine"), &out),
              0x12345678u);
    // Names are compared case-sensitively, so the upper-case name counts as unregistered.
    EXPECT_EQ(CVComServer::CreateInstance(CVString("TAVIN_MAP_STYLE_0"), CVString("tavin_map_style_engine"), &out),
              0x8000FFFFu);
}

TEST_F(ComServerTest, InitEmptiesTheRegistry) {
    CVComServer::RegisterComponent(CVString("tavin_base_counter_0"), &CreateCounter);
    CVComServer::InitComServer();
    IVInterface* out = nullptr;
    EXPECT_EQ(CVComServer::CreateInstance(CVString("tavin_base_counter_0"), CVString("tavin_base_counter_interface"), &out),
              0x8000FFFFu);
}

}  // namespace
