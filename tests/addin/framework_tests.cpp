// The framework's add-in object driving an add-in module, in-process: the factory uses
// the type library embedded in this test program.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "addin/Marrowick_TLB.h"
#include "classlib/ComObj.h"
#include "classlib/Exceptions.h"
#include "framework/Addin.h"
#include "framework/Factory.h"

namespace {

// Shared by the module's handlers and the tests. Its order is the order in which the framework
// reached the module, and SetUp empties it because it outlives each fixture object.
std::vector<std::wstring> g_calls;
std::wstring g_failIn;

using Lines = std::vector<std::wstring>;  // the step that raises, empty for none

// The name is logged before the throw, so a failing step still appears in g_calls. An empty
// g_failIn equals none of the step names, and then nothing is thrown.
void Step(const wchar_t* name) {
  g_calls.push_back(name);
  if (g_failIn == name) throw vcl::Exception(std::wstring(L"failed in ") + name);
}

class TRecordingModule : public vlmfw::TvlmCOMAddInModule {
 public:
  explicit TRecordingModule(vcl::TComponent* owner) : vlmfw::TvlmCOMAddInModule(owner) {
    OnAddInInitialize = [](vcl::TComponent*) { Step(L"initialize"); };
    OnAddInStartupComplete = [](vcl::TComponent*) { Step(L"startup"); };
    OnAddInBeginShutdown = [](vcl::TComponent*) { Step(L"shutdown"); };
    OnAddInFinalize = [](vcl::TComponent*) { Step(L"finalize"); };
  }
  // Logs directly instead of through Step, because an exception leaving a destructor would by
  // default terminate the program.
  ~TRecordingModule() override { g_calls.push_back(L"destroy"); }
  // Runs once the object is fully constructed, so a throw here still leads to the destructor: the
  // log then reads create, destroy.
  void AfterConstruction() override { Step(L"create"); }
};

class TTestAddin : public vcl::TAutoInterface<vlmfw::TvlmAddin, IcoMarrowick, IID_IcoMarrowick> {};

class AddInObject : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so the factory is made by the first test that gets here and reused by the later
    // ones, including those of the derived fixture.
    static vlmfw::TvlmFactory* factory =
        vlmfw::TvlmFactory::Create(vcl::ComServer(), vcl::ComClass<TTestAddin>(), CLSID_coMarrowick,
                                   vlmfw::AddInModuleClass<TRecordingModule>());
    ASSERT_NE(factory, nullptr);
    g_calls.clear();
    g_failIn.clear();
    // The reference received here is the only one the test holds, which is why a single Release
    // can bring the count to 0.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDTExtensibility2, reinterpret_cast<void**>(&addIn_)), S_OK);
    custom_ = SafeArrayCreateVector(VT_VARIANT, 0, 0);
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp failed, so the pointer can still be null. It
    // is null too after a test that released the object itself.
    if (addIn_) addIn_->Release();
    SafeArrayDestroy(custom_);
    g_failIn.clear();
  }
  IDTExtensibility2* addIn_ = nullptr;
  SAFEARRAY* custom_ = nullptr;
};

TEST_F(AddInObject, DrivesTheModuleInTheHostsOrder) {
  EXPECT_EQ(addIn_->OnConnection(nullptr, ext_cm_Startup, nullptr, &custom_), S_OK);
  // Connecting during the host's start-up only creates the module; initialize and startup wait for
  // OnStartupComplete.
  EXPECT_EQ(g_calls, Lines({L"create"}));
  EXPECT_EQ(addIn_->OnAddInsUpdate(&custom_), S_OK);
  EXPECT_EQ(addIn_->OnStartupComplete(&custom_), S_OK);
  // OnAddInsUpdate was called in between and left no entry.
  EXPECT_EQ(g_calls, Lines({L"create", L"initialize", L"startup"}));
  EXPECT_EQ(addIn_->OnBeginShutdown(&custom_), S_OK);
  EXPECT_EQ(addIn_->OnDisconnection(ext_dm_HostShutdown, &custom_), S_OK);
  EXPECT_EQ(g_calls, Lines({L"create", L"initialize", L"startup", L"shutdown", L"finalize", L"destroy"}));
  // Nothing is left to drive.
  EXPECT_EQ(addIn_->OnStartupComplete(&custom_), S_OK);
  EXPECT_EQ(g_calls.size(), 6u);
}

TEST_F(AddInObject, ConnectionAfterStartupStartsAtOnce) {
  // With ext_cm_AfterStartup the one call to OnConnection runs create, initialize and startup.
  EXPECT_EQ(addIn_->OnConnection(nullptr, ext_cm_AfterStartup, nullptr, &custom_), S_OK);
  EXPECT_EQ(g_calls, Lines({L"create", L"initialize", L"startup"}));
  // OnBeginShutdown was not called, so the disconnection itself runs shutdown before finalize.
  EXPECT_EQ(addIn_->OnDisconnection(ext_dm_UserClosed, &custom_), S_OK);
  EXPECT_EQ(g_calls, Lines({L"create", L"initialize", L"startup", L"shutdown", L"finalize", L"destroy"}));
}

TEST_F(AddInObject, ReleaseWithoutDisconnectionFreesTheModule) {
  EXPECT_EQ(addIn_->OnConnection(nullptr, ext_cm_Startup, nullptr, &custom_), S_OK);
  // The last reference goes while the module is still connected: shutdown and finalize run before
  // the destructor, even though initialize never did.
  EXPECT_EQ(addIn_->Release(), 0u);
  // Keeps TearDown from releasing the object a second time.
  addIn_ = nullptr;
  EXPECT_EQ(g_calls, Lines({L"create", L"shutdown", L"finalize", L"destroy"}));
}

struct FailureCase {
  const wchar_t* step;
  ext_ConnectMode mode;
  // Expected answers of the four calls, in the order the test makes them.
  HRESULT connection, startup, shutdown, disconnection;
  std::vector<std::wstring> calls;
};

// Takes the parameter through WithParamInterface because the fixture already derives from
// ::testing::Test by way of AddInObject.
class AddInFailure : public AddInObject, public ::testing::WithParamInterface<FailureCase> {};

// A failure answers E_FAIL from the method it happened in and never reaches the host.
TEST_P(AddInFailure, AnswersEFailWhereItHappened) {
  const FailureCase& c = GetParam();
  // Must be set after SetUp, which clears it, and before OnConnection, which creates the module.
  g_failIn = c.step;
  EXPECT_EQ(addIn_->OnConnection(nullptr, c.mode, nullptr, &custom_), c.connection);
  EXPECT_EQ(addIn_->OnStartupComplete(&custom_), c.startup);
  EXPECT_EQ(addIn_->OnBeginShutdown(&custom_), c.shutdown);
  EXPECT_EQ(addIn_->OnDisconnection(ext_dm_HostShutdown, &custom_), c.disconnection);
  EXPECT_EQ(g_calls, c.calls);
}

// A failed create destroys the module within the sequence, and the three later calls answer S_OK.
// A failed initialize is reported by OnConnection or by OnStartupComplete, depending on the mode,
// and startup is still logged after it. A failed shutdown is not repeated on disconnection, and a
// failed finalize still ends in destroy.
INSTANTIATE_TEST_SUITE_P(
    Steps, AddInFailure,
    ::testing::Values(
        FailureCase{L"create", ext_cm_Startup, E_FAIL, S_OK, S_OK, S_OK, {L"create", L"destroy"}},
        FailureCase{L"initialize", ext_cm_AfterStartup, E_FAIL, S_OK, S_OK, S_OK,
                    {L"create", L"initialize", L"startup", L"shutdown", L"finalize", L"destroy"}},
        FailureCase{L"initialize", ext_cm_Startup, S_OK, E_FAIL, S_OK, S_OK,
                    {L"create", L"initialize", L"startup", L"shutdown", L"finalize", L"destroy"}},
        FailureCase{L"shutdown", ext_cm_Startup, S_OK, S_OK, E_FAIL, S_OK,
                    {L"create", L"initialize", L"startup", L"shutdown", L"finalize", L"destroy"}},
        FailureCase{L"finalize", ext_cm_Startup, S_OK, S_OK, S_OK, E_FAIL,
                    {L"create", L"initialize", L"startup", L"shutdown", L"finalize", L"destroy"}}));

}  // namespace
