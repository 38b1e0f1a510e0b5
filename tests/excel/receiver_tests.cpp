// The receiver window on its own: dispatch to message objects, the busy answer, objects
// that ask to be removed, the exact-class test and what its destruction writes.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/base/vlmLog.h"
#include "excel/vlmxlReceiver.h"
#include "xlhost/host.h"

#include "tests/common/guarded_memory.h"

namespace {

// Counts every place where the text starts in the whole log. The search resumes one character
// after each hit, so the result covers everything written since the last Clear().
size_t LogCount(const std::wstring& text) {
  const std::wstring log = vlm::Log()->GetText();
  size_t count = 0;
  for (size_t at = log.find(text); at != std::wstring::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

// Counts its calls and lets a test run code of its own inside ProcessMessage. Initialize is called
// in the constructor body, when FName is already set and virtual calls already reach this class,
// so a call to GetMessageName from there finds the name.
class TProbeMessage : public vlmxl::TCustomWindowMessage {
 public:
  TProbeMessage(HWND receiver, std::wstring name) : FName(std::move(name)) { Initialize(receiver); }
  std::wstring GetMessageName() const override { return FName; }
  LRESULT ProcessMessage(WPARAM wParam, LPARAM) override {
    ++processed;
    // The count goes up before the test's code runs, so a nested call that got through would show
    // as a further count.
    if (onProcess) onProcess(wParam);
    return 55;  // the receiver keeps its own result
  }
  std::wstring ClassName() const override { return L"TProbeMessage"; }
  int processed = 0;
  std::function<void(WPARAM)> onProcess;

 private:
  std::wstring FName;
};

// Of the close-button class, but not exactly it.
class TDerivedCloseMessage : public vlmxl::TRegionCloseButtonClickMessage {
 public:
  using vlmxl::TRegionCloseButtonClickMessage::TRegionCloseButtonClickMessage;
  std::wstring ClassName() const override { return L"TDerivedCloseMessage"; }
};

class ReceiverTest : public ::testing::Test {
 protected:
  // The log counts below are absolute, so each test starts with an empty log. The size is given to
  // Guard before a test makes its first probe; this is what lets IsFreedGuarded be asked later
  // about a pointer whose object may be gone.
  void SetUp() override {
    vlm::Log()->Clear();
    vlmtest::guarded_memory::Guard(sizeof(TProbeMessage));
  }
};

TEST_F(ReceiverTest, AMessageArrivingWhileOneIsProcessedIsAnsweredBusyAndDropped) {
  vlmxl::TvlmReceiverWindow receiver(L"probe");
  auto owned = std::make_unique<TProbeMessage>(receiver.Handle(), L"WM_VLMTESTPROBE");
  // The receiver takes over the object, so the test keeps a plain pointer to look at it
  // afterwards.
  TProbeMessage* probe = owned.get();
  receiver.AddReceiverCustomMessage(std::move(owned));
  const UINT message = probe->GetMessageId();
  LRESULT nested = -1;
  // Only wParam 1 nests. The later send with 4 returns at once and leaves the nested result as it
  // was.
  probe->onProcess = [&](WPARAM wParam) {
    if (wParam != 1) return;
    // A handler's own loop: a send and a post of the same message meet the busy receiver.
    nested = SendMessageW(receiver.Handle(), message, 2, 0);
    // A posted message waits in the queue until a loop fetches it. Pumping here, before the
    // handler returns, is what makes it arrive while the receiver is busy.
    PostMessageW(receiver.Handle(), message, 3, 0);
    xlhost::Host::Pump(30);
  };
  // The probe returns 55, yet the sender gets 0; the nested send gets 10, the busy answer.
  EXPECT_EQ(SendMessageW(receiver.Handle(), message, 1, 0), 0);
  EXPECT_EQ(nested, 10);
  EXPECT_EQ(probe->processed, 1);
  // Messages 2 and 3 were both turned away, the sent one and the posted one, and each left one
  // line of either kind.
  EXPECT_EQ(LogCount(L"*!* TvlmReceiverWindow.WndProc Executing"), 2u);
  EXPECT_EQ(LogCount(L"<<<<<<<<<<<<<<<< SKIP"), 2u);
  // Done processing: the next one is processed again.
  xlhost::Host::Pump(20);
  EXPECT_EQ(SendMessageW(receiver.Handle(), message, 4, 0), 0);
  EXPECT_EQ(probe->processed, 2);
  // Two again, but for messages 1 and 4: a dropped message does not write the line with the class
  // name.
  EXPECT_EQ(LogCount(L"<<<<<<<<<<<<<<<< TProbeMessage"), 2u);
}

TEST_F(ReceiverTest, AnObjectThatAsksToStopIsRemovedAtTheNextDispatchOfAnyMessage) {
  vlmxl::TvlmReceiverWindow receiver(L"probe");
  auto stopping = std::make_unique<TProbeMessage>(receiver.Handle(), L"WM_VLMTESTSTOPPING");
  auto first = std::make_unique<TProbeMessage>(receiver.Handle(), L"WM_VLMTESTOTHER");
  auto second = std::make_unique<TProbeMessage>(receiver.Handle(), L"WM_VLMTESTOTHER");
  TProbeMessage* stoppingPtr = stopping.get();
  TProbeMessage* firstPtr = first.get();
  TProbeMessage* secondPtr = second.get();
  const UINT stoppingId = stoppingPtr->GetMessageId();
  const UINT otherId = firstPtr->GetMessageId();
  // Set before the objects are added, so the first dispatch already finds both requests. The third
  // object keeps the default and has to stay.
  stoppingPtr->StopProcess = true;
  firstPtr->StopProcess = true;
  receiver.AddReceiverCustomMessage(std::move(stopping));
  receiver.AddReceiverCustomMessage(std::move(first));
  receiver.AddReceiverCustomMessage(std::move(second));
  EXPECT_EQ(receiver.MessageCount(), 3);
  SendMessageW(receiver.Handle(), otherId, 0, 0);
  // The stopping object was not for this message and went; the next one moved up and was
  // still looked at: it processed the message, then went too; the last one processed it.
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(stoppingPtr));
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(firstPtr));
  // An assertion that ends the test, because the lines below read through this pointer.
  ASSERT_FALSE(vlmtest::guarded_memory::IsFreedGuarded(secondPtr));
  EXPECT_EQ(secondPtr->processed, 1);
  // The receiver knows a message only as long as an object for it is left: the first name lost its
  // only object, the second still has one of its two.
  EXPECT_FALSE(receiver.IsCustomMessage(stoppingId));
  EXPECT_TRUE(receiver.IsCustomMessage(otherId));
  // A second dispatch shows that the remaining object stays in the list: its count goes from 1 to
  // 2.
  SendMessageW(receiver.Handle(), otherId, 0, 0);
  EXPECT_EQ(secondPtr->processed, 2);
}

// An object of a derived class does not count as one of its base class. The question is asked with
// the list empty, with the derived object only, and with both, when each class is found for
// itself.
TEST_F(ReceiverTest, OnlyTheExactClassCounts) {
  vlmxl::TvlmReceiverWindow receiver(L"probe");
  EXPECT_FALSE(receiver.HasCustomMessageClass(typeid(vlmxl::TRegionCloseButtonClickMessage)));
  receiver.AddReceiverCustomMessage(std::make_unique<TDerivedCloseMessage>(receiver.Handle(), nullptr));
  EXPECT_FALSE(receiver.HasCustomMessageClass(typeid(vlmxl::TRegionCloseButtonClickMessage)));
  EXPECT_TRUE(receiver.HasCustomMessageClass(typeid(TDerivedCloseMessage)));
  receiver.AddReceiverCustomMessage(std::make_unique<vlmxl::TRegionCloseButtonClickMessage>(receiver.Handle(), nullptr));
  EXPECT_TRUE(receiver.HasCustomMessageClass(typeid(vlmxl::TRegionCloseButtonClickMessage)));
  EXPECT_EQ(receiver.MessageCount(), 2);
}

TEST_F(ReceiverTest, DestructionDeletesEachObjectWithALine) {
  // Both are declared outside the block, so that they can still be checked after the receiver's
  // destructor has run at its end.
  HWND window = nullptr;
  TProbeMessage* probePtr = nullptr;
  {
    vlmxl::TvlmReceiverWindow receiver(L"probe");
    window = receiver.Handle();
    auto probe = std::make_unique<TProbeMessage>(window, L"WM_VLMTESTPROBE");
    probePtr = probe.get();
    receiver.AddReceiverCustomMessage(std::move(probe));
    EXPECT_TRUE(IsWindow(window));
  }
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(vlmtest::guarded_memory::IsFreedGuarded(probePtr));
  // The first count takes in a deletion line for any class, the second only the one that names the
  // probe. Both being 1 means that the single line written is the probe's.
  EXPECT_EQ(LogCount(L"TvlmReceiverWindow.Destroy.FCustomMessages.Delete("), 1u);
  EXPECT_EQ(LogCount(L"TvlmReceiverWindow.Destroy.FCustomMessages.Delete(TProbeMessage)1"), 1u);
}

}  // namespace
