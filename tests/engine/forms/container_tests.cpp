#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Component.h"
#include "engine/base/vlmLog.h"
#include "engine/drawing/vlmGdiPAPI.h"
#include "engine/drawing/vlmPictureHelper.h"
#include "engine/vlmWSbcls.h"

#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/gdiplus_environment.h"

using namespace vlm;

namespace {

using Caption = std::array<char, kRecordCaptionSize>;

// How a member form window answers the engine's questions.
struct Responder {
  // A code without an entry here is answered with 0, which does not count as agreement.
  std::map<WPARAM, LRESULT> commands;  // WM_VLMCOMMAND code -> answer
  LRESULT serviceForm = 0;             // WM_VLMEXISTSERVICEFORM
  // Returned for WM_VLMGETPICTURE whether or not an image was written, so a test can pair a valid
  // image with a refusing answer.
  LRESULT pictureAnswer = 0;
  Gdiplus::GpImage* picture = nullptr;  // written into the asker's slot when set
  std::optional<Caption> caption;       // WM_VLMGETCAPTION writes it when set
  // Caption requests are the exception: they are answered without calling this.
  std::function<void()> onAsked;        // runs inside every question
};

struct Question {
  HWND window;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// Holds commands and service form questions in the order they arrived. Picture and caption
// requests are not recorded, so adding or refreshing entries does not disturb the counts through
// them.
std::vector<Question> g_asked;

LRESULT CALLBACK FormWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* r = reinterpret_cast<Responder*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages sent while the window is being created arrive before CreateFormWindow has stored the
  // responder, so they must get the default handling.
  if (!r || msg == 0) return DefWindowProcW(window, msg, wParam, lParam);
  if (msg == WM_VLMCOMMAND || msg == WM_VLMEXISTSERVICEFORM) {
    // Recorded before the callback runs, so the question is in the list even if the callback
    // changes the container.
    g_asked.push_back({window, msg, wParam, lParam});
    if (r->onAsked) r->onAsked();
    if (msg == WM_VLMEXISTSERVICEFORM) return r->serviceForm;
    const auto it = r->commands.find(wParam);
    return it == r->commands.end() ? 0 : it->second;
  }
  if (msg == WM_VLMGETPICTURE) {
    if (r->onAsked) r->onAsked();
    // Hands out the responder's own image, not a copy; the test keeps ownership of it and must
    // keep it alive while forms can be asked.
    if (r->picture && lParam) *reinterpret_cast<Gdiplus::GpImage**>(lParam) = r->picture;
    return r->pictureAnswer;
  }
  if (msg == WM_VLMGETCAPTION) {
    // Copies the full record size and adds no terminator, so a caption may fill the whole field.
    if (r->caption && lParam) std::memcpy(reinterpret_cast<char*>(lParam), r->caption->data(), kRecordCaptionSize);
    return 0;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

// The window keeps only the pointer, so the responder must stay in place until the window is
// destroyed.
HWND CreateFormWindow(Responder* responder) {
  HWND window = vlmtest::CreateTestWindow(L"VlmContainerTestForm", FormWindowProc, WS_POPUP, 0, 0, 10, 10);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(responder));
  return window;
}

// The fill character takes what the text leaves over: Bytes("first", 0) is padded with zeros,
// while Bytes("", 'x') is 60 x's with no terminator. Text beyond the field size is cut off.
Caption Bytes(const std::string& text, char fill) {
  Caption c;
  c.fill(fill);
  std::memcpy(c.data(), text.data(), std::min(text.size(), c.size()));
  return c;
}

// Takes the raw field, so comparisons also cover the bytes behind a terminating zero, which a
// string comparison would miss.
Caption CaptionOf(const FormParam* p) {
  Caption c;
  std::memcpy(c.data(), p->Caption, c.size());
  return c;
}

// A marker address that the tests only store and never read through. An entry that still held it
// would show that the container had kept the sender's pointer.
FormParam* const kSendersBlock = reinterpret_cast<FormParam*>(static_cast<uintptr_t>(0x5000));

// A record as a sender fills it, with a Forms block that is the sender's own.
FormParam Param(HWND window, int32_t layout = wlLeft, int32_t itemType = itExcelWorkbookArea,
                const Caption& caption = Bytes("", 0)) {
  FormParam p{};
  std::memcpy(p.Caption, caption.data(), kRecordCaptionSize);
  p.FormWindow = window;
  p.Layout = layout;
  p.ItemType = itemType;
  p.Forms = kSendersBlock;
  p.FormCount = 2;
  return p;
}

std::vector<HWND> Windows(const TvlmContainer& c) {
  std::vector<HWND> result;
  for (int i = 0; i < c.Count(); ++i) result.push_back(c.Entry(i)->FormWindow);
  return result;
}

// Whether another thread obtains the container's lock, and how long it waited.
struct OthersLock {
  bool obtained = false;
  ULONGLONG took = 0;
};

OthersLock LockFromAnotherThread(TvlmContainer& c) {
  OthersLock result;
  std::thread other([&] {
    const ULONGLONG start = GetTickCount64();
    result.obtained = c.Lock();
    result.took = GetTickCount64() - start;
    if (result.obtained) c.Unlock();
  });
  other.join();
  return result;
}

// True when another thread obtains the container's lock at once.
bool FreeForOthers(TvlmContainer& c) {
  const OthersLock other = LockFromAnotherThread(c);
  return other.obtained && other.took < 1000;
}

// Searches everything logged since the last Clear, so a test that expects a message to be absent
// must clear the log first.
bool Logged(const wchar_t* text) { return Log()->GetText().find(text) != std::wstring::npos; }

class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_asked.clear();
    Log()->Clear();
    // The responders are members of the fixture, so the addresses stored in the windows stay valid
    // until TearDown destroys them.
    for (size_t i = 0; i < r.size(); ++i) w[i] = CreateFormWindow(&r[i]);
    Responder dead;
    gone = CreateFormWindow(&dead);
    // Destroyed before the local responder goes out of scope. The handle value remains for tests
    // that need an entry whose window no longer exists.
    DestroyWindow(gone);
  }
  void TearDown() override {
    for (HWND window : w) DestroyWindow(window);
  }

  std::array<Responder, 3> r;
  std::array<HWND, 3> w{};
  HWND gone = nullptr;  // a form window that no longer answers
};

// A form whose hiding can be counted.
class OwnerForm : public TvlmForm {
 public:
  using TvlmForm::TvlmForm;
  std::wstring ClassName() const override { return L"TContainerOwnerForm"; }
  // Only counts and does not call the base class, so the tests can tell one hide from two without
  // any window changing state.
  void HideWithEvents(bool) override { ++hidden; }
  int hidden = 0;
};

struct OwnerDeleter {
  // Forms made with vcl::Create are released through vcl::Free rather than by the default delete
  // of unique_ptr.
  void operator()(OwnerForm* form) const { vcl::Free(form); }
};
using OwnerPtr = std::unique_ptr<OwnerForm, OwnerDeleter>;

// ---- changing operations ----

struct OperationCase {
  const char* name;
  std::function<void(TvlmContainer&, const std::array<HWND, 3>&)> act;
  std::vector<int> windows;  // expected entries, as indices of the fixture's windows
  std::vector<int32_t> layouts;
  std::vector<int32_t> itemTypes;
  // Set for the cases in which Assign must refuse the list and say so in the log; the others must
  // leave no such message.
  bool warns = false;
};

TEST_F(ContainerTest, OperationsKeepEntriesInOrderAndOwnTheirCopies) {
  // Static storage keeps the 257 records off the stack. The case that uses them fills them itself.
  static FormParam many[257];
  const std::vector<OperationCase> cases = {
      {"add appends, also a second entry for the same window",
       [](TvlmContainer& c, auto& w) {
         c.AddForm(Param(w[0], wlLeft));
         c.AddForm(Param(w[0], wlRight));
       },
       {0, 0},
       {wlLeft, wlRight},
       {21, 21}},
      {"delete removes the first match only",
       [](TvlmContainer& c, auto& w) {
         c.AddForm(Param(w[0], wlLeft));
         c.AddForm(Param(w[1], wlTop));
         c.AddForm(Param(w[0], wlRight));
         // Starting from windows 0, 1, 0, the first 0 goes, which leaves 1 and 0 with wlTop and
         // wlRight. The expected layouts prove that the later duplicate is the one that survives.
         c.DeleteForm(Param(w[0]));
       },
       {1, 0},
       {wlTop, wlRight},
       {21, 21}},
      {"delete of a form without entry does nothing",
       [](TvlmContainer& c, auto& w) {
         c.AddForm(Param(w[0]));
         c.DeleteForm(Param(w[1]));
       },
       {0},
       {wlLeft},
       {21}},
      {"update gives the first match the item type and layout",
       [](TvlmContainer& c, auto& w) {
         c.AddForm(Param(w[0], wlLeft, 21));
         c.AddForm(Param(w[0], wlLeft, 21));
         // Only the first of the two identical entries may change, hence 33 and wlBottom in front
         // and 21 and wlLeft behind it. 21 is the value of Param's default item type.
         c.UpdateForm(Param(w[0], wlBottom, 33));
       },
       {0, 0},
       {wlBottom, wlLeft},
       {33, 21}},
      {"update of a form without entry does nothing",
       [](TvlmContainer& c, auto& w) {
         c.AddForm(Param(w[0], wlLeft, 21));
         c.UpdateForm(Param(w[1], wlBottom, 33));
       },
       {0},
       {wlLeft},
       {21}},
      {"assign replaces the entries with the records in array order",
       [](TvlmContainer& c, auto& w) {
         c.AddForm(Param(w[2]));
         const FormParam forms[2] = {Param(w[0], wlTop, 10), Param(w[1], wlBottom, 20)};
         c.Assign(forms, 2);
       },
       {0, 1},
       {wlTop, wlBottom},
       {10, 20}},
      {"assign of no records empties the container",
       [](TvlmContainer& c, auto& w) {
         c.AddForm(Param(w[0]));
         c.Assign(nullptr, 0);
       },
       {},
       {},
       {}},
      {"assign of records without an array is refused",
       [](TvlmContainer& c, auto& w) {
         c.AddForm(Param(w[0]));
         // A count without an array must leave the existing entry alone, unlike a count of 0,
         // which empties the container.
         c.Assign(nullptr, 2);
       },
       {0},
       {wlLeft},
       {21},
       true},
      {"assign of more than 256 records is refused",
       [](TvlmContainer& c, auto& w) {
         c.AddForm(Param(w[0]));
         for (FormParam& p : many) p = Param(w[1]);
         c.Assign(many, 257);
       },
       {0},
       {wlLeft},
       {21},
       true},
      {"assign of its own entries",
       [](TvlmContainer& c, auto& w) {
         c.AddForm(Param(w[0], wlTop));
         c.AddForm(Param(w[1], wlBottom));
         // The source lies inside the container's own storage, so the record must be copied before
         // the old entries are released. Entry 1, window 1 with wlBottom, has to be what remains.
         c.Assign(c.Entry(1), 1);
       },
       {1},
       {wlBottom},
       {21}},
      {"clear empties the container",
       [](TvlmContainer& c, auto& w) {
         c.AddForm(Param(w[0]));
         c.AddForm(Param(w[1]));
         c.Clear();
       },
       {},
       {},
       {}},
  };
  for (const OperationCase& test : cases) {
    SCOPED_TRACE(test.name);
    Log()->Clear();
    TvlmContainer c(nullptr);
    test.act(c, w);
    std::vector<HWND> expected;
    for (int i : test.windows) expected.push_back(w[static_cast<size_t>(i)]);
    EXPECT_EQ(Windows(c), expected);
    // The second bound stops the loop when the container holds more entries than the case expects;
    // the comparison of windows above has then already reported it.
    for (int i = 0; i < c.Count() && i < static_cast<int>(test.layouts.size()); ++i) {
      EXPECT_EQ(c.Entry(i)->Layout, test.layouts[static_cast<size_t>(i)]);
      EXPECT_EQ(c.Entry(i)->ItemType, test.itemTypes[static_cast<size_t>(i)]);
      // Param sets a marker pointer and a count of 2, so the null and the 0 prove that the
      // container cleared both in its copy.
      EXPECT_EQ(c.Entry(i)->Forms, nullptr);
      EXPECT_EQ(c.Entry(i)->FormCount, 0);
    }
    EXPECT_EQ(Logged(L"TvlmContainer.Assign: implausible form list"), test.warns);
    // Run after each case, including the refused ones, to show that an early return does not leave
    // the lock held.
    EXPECT_TRUE(FreeForOthers(c));
  }
}

// The largest list that is accepted; one record more is refused in the operations table.
TEST_F(ContainerTest, AssignTakesAFullListOf256Records) {
  static FormParam forms[256];
  for (FormParam& p : forms) p = Param(w[1], wlTop);
  TvlmContainer c(nullptr);
  c.Assign(forms, 256);
  EXPECT_EQ(c.Count(), 256);
  EXPECT_EQ(c.Entry(255)->FormWindow, w[1]);
  EXPECT_EQ(c.Entry(255)->Forms, nullptr);
}

TEST_F(ContainerTest, UpdateKeepsTheEntrysCaptionAndWindows) {
  TvlmContainer c(nullptr);
  c.AddForm(Param(w[0], wlLeft, 21, Bytes("first", 0)));
  FormParam update = Param(w[0], wlTop, 33, Bytes("second", 0));
  // Set only in the update, so a non-null HostWindow in the entry would mean that the whole record
  // had been copied instead of the item type and layout.
  update.HostWindow = w[2];
  c.UpdateForm(update);
  EXPECT_EQ(CaptionOf(c.Entry(0)), Bytes("first", 0));
  EXPECT_EQ(c.Entry(0)->HostWindow, nullptr);
}

TEST_F(ContainerTest, IndexLookupsFindTheFirstEntryOfAWindow) {
  TvlmContainer c(nullptr);
  EXPECT_EQ(c.IndexOf(Param(w[0])), -1);
  EXPECT_EQ(c.IndexOfHandle(w[0]), -1);
  // An index outside the list gives null instead of failing, both past the end and, for pictures,
  // below zero.
  EXPECT_EQ(c.Entry(0), nullptr);
  EXPECT_EQ(c.Picture(-1), nullptr);
  c.AddForm(Param(w[0]));
  c.AddForm(Param(w[1]));
  c.AddForm(Param(w[0]));
  const struct {
    HWND window;
    int index;
  } cases[] = {{w[0], 0}, {w[1], 1}, {w[2], -1}, {nullptr, -1}};
  for (const auto& test : cases) {
    EXPECT_EQ(c.IndexOf(Param(test.window)), test.index);
    EXPECT_EQ(c.IndexOfHandle(test.window), test.index);
  }
}

TEST_F(ContainerTest, AnOperationWaitsTenSecondsForAHeldLockAndThenDoesItsWork) {
  TvlmContainer c(nullptr);
  c.AddForm(Param(w[0]));
  c.AddForm(Param(w[1]));
  HANDLE locked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    c.Lock();
    SetEvent(locked);
    WaitForSingleObject(release, INFINITE);
    c.Unlock();
  });
  // The clock must not start until the other thread really holds the lock, otherwise DeleteForm
  // could get it at once.
  WaitForSingleObject(locked, INFINITE);
  const ULONGLONG start = GetTickCount64();
  c.DeleteForm(Param(w[0]));
  const ULONGLONG took = GetTickCount64() - start;
  // The holder is released only after DeleteForm has returned, so the entry was removed while the
  // lock was still held elsewhere.
  SetEvent(release);
  holder.join();
  CloseHandle(locked);
  CloseHandle(release);
  // The lower bound is a little under ten seconds because GetTickCount64 advances in steps of
  // several milliseconds.
  EXPECT_GE(took, 9900u);
  EXPECT_LT(took, 15000u);
  EXPECT_EQ(Windows(c), std::vector<HWND>{w[1]});
  EXPECT_TRUE(FreeForOthers(c));
}

// As a kernel mutex: the holder may take the lock again and releases it as often; a
// release by a thread that does not hold it (its wait failed) leaves the lock as it was.
TEST_F(ContainerTest, TheLockBelongsToTheThreadThatHoldsIt) {
  TvlmContainer c(nullptr);
  ASSERT_TRUE(c.Lock());
  ASSERT_TRUE(c.Lock());
  std::thread stranger([&] {
    c.Unlock();
    c.Unlock();
  });
  stranger.join();
  c.Unlock();  // still held once by this thread
  const OthersLock other = LockFromAnotherThread(c);
  EXPECT_FALSE(other.obtained);
  EXPECT_GE(other.took, 9900u);
  c.Unlock();
  EXPECT_TRUE(FreeForOthers(c));
}

// ---- captions and pictures ----

TEST_F(ContainerTest, CaptionRefreshTakesAll60BytesTheFormWrites) {
  const Caption full = Bytes("", 'x');
  const Caption fiftyNine = Bytes(std::string(59, 'n'), 0);
  const Caption sixty = Bytes("", 'm');
  // The explicit length of 8 takes in the embedded zero and the four letters behind it; without it
  // the string would end at "new". Bytes then fills the remaining 52 places with 'g'.
  const Caption shortOne = Bytes(std::string("new\0rest", 8), 'g');
  struct CaptionCase {
    const char* name;
    std::optional<Caption> answerA, answerB;
    // 512 asks for captions and 256 for pictures. Their sum 768 is expected to change no caption,
    // so the value is one kind and not a set of flags.
    uint32_t what;
    int target;  // fixture window index, -1 for every entry
    Caption expectedA, expectedB;
  };
  const CaptionCase cases[] = {
      {"59 characters keep their terminating zero", fiftyNine, std::nullopt, 512, 0, fiftyNine, full},
      {"a caption filling all 60 bytes", sixty, std::nullopt, 512, 0, sixty, full},
      {"the bytes behind the zero are copied too", shortOne, std::nullopt, 512, 0, shortOne, full},
      {"only the entries of the given window", fiftyNine, sixty, 512, 1, full, sixty},
      {"every entry without a window", fiftyNine, sixty, 512, -1, fiftyNine, sixty},
      {"a form that writes nothing keeps its caption", std::nullopt, sixty, 512, -1, full, sixty},
      {"other kinds change no caption", fiftyNine, sixty, 1024, -1, full, full},
      {"both kinds at once are no kind", fiftyNine, sixty, 768, -1, full, full},
  };
  for (const CaptionCase& test : cases) {
    SCOPED_TRACE(test.name);
    r[0].caption = test.answerA;
    r[1].caption = test.answerB;
    TvlmContainer c(nullptr);
    // The forms' answers are already in place here, yet the case with 1024 expects the old
    // captions, so adding a form must not fetch its caption.
    c.AddForm(Param(w[0], wlLeft, 21, full));
    c.AddForm(Param(w[1], wlLeft, 21, full));
    c.Refresh(test.what, test.target < 0 ? nullptr : w[static_cast<size_t>(test.target)]);
    EXPECT_EQ(CaptionOf(c.Entry(0)), test.expectedA);
    EXPECT_EQ(CaptionOf(c.Entry(1)), test.expectedB);
  }
}

TEST_F(ContainerTest, CaptionOfAFormThatIsGoneStaysAsItWas) {
  TvlmContainer c(nullptr);
  c.AddForm(Param(gone, wlLeft, 21, Bytes("kept", 0)));
  // Nothing writes into the buffer for a window that is gone, and the entry must not be
  // overwritten with that empty result.
  c.Refresh(512, nullptr);
  EXPECT_EQ(CaptionOf(c.Entry(0)), Bytes("kept", 0));
}

std::unique_ptr<TvlmGPBitmap> SolidBitmap(TvlmColor color) {
  auto bitmap = std::make_unique<TvlmGPBitmap>(4, 4, PixelFormat32bppARGB);
  for (INT y = 0; y < 4; ++y)
    for (INT x = 0; x < 4; ++x) bitmap->SetPixel(x, y, color);
  return bitmap;
}

// A missing bitmap yields 0, which is neither kRed nor kBlue, so a comparison fails cleanly
// instead of dereferencing null.
TvlmColor PixelOf(TvlmGPBitmap* bitmap) {
  TvlmColor color = 0;
  if (bitmap) bitmap->GetPixel(1, 1, color);
  return color;
}

constexpr TvlmColor kRed = MakeColorRGB(255, 0, 0);
constexpr TvlmColor kBlue = MakeColorRGB(0, 0, 255);

TEST_F(ContainerTest, PictureRefreshReplacesTheEntrysOwnCopy) {
  auto red = SolidBitmap(kRed);
  auto blue = SolidBitmap(kBlue);
  r[0].picture = red->NativeHandle();
  r[0].pictureAnswer = VlmMessageAck;
  {
    TvlmContainer c(nullptr);
    c.AddForm(Param(w[0]));
    c.AddForm(Param(w[1]));  // answers 0: no picture
    // No refresh has been requested yet, so the picture must have been fetched when the form was
    // added.
    TvlmGPBitmap* first = c.Picture(0);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->NativeHandle(), red->NativeHandle());  // a copy, not the form's image
    EXPECT_EQ(PixelOf(first), kRed);
    EXPECT_EQ(c.Picture(1), nullptr);

    r[0].picture = blue->NativeHandle();
    // The entry's old picture is replaced here, so the pointer in first must not be used
    // afterwards; the checks below ask the container again.
    c.Refresh(256, w[0]);
    EXPECT_EQ(PixelOf(c.Picture(0)), kBlue);

    // The previous picture goes before the form is asked, so a form that now has none
    // leaves none.
    r[0].pictureAnswer = 0;
    c.RefreshPictures(nullptr);
    EXPECT_EQ(c.Picture(0), nullptr);

    r[0].pictureAnswer = VlmMessageAck;
    r[1].picture = red->NativeHandle();
    r[1].pictureAnswer = VlmMessageAck;
    c.Refresh(256, nullptr);
    EXPECT_EQ(PixelOf(c.Picture(0)), kBlue);
    EXPECT_EQ(PixelOf(c.Picture(1)), kRed);
    EXPECT_TRUE(FreeForOthers(c));
  }
  // Freeing the container's copies left the forms' own images alone.
  EXPECT_EQ(PixelOf(red.get()), kRed);
  EXPECT_EQ(PixelOf(blue.get()), kBlue);
}

TEST_F(ContainerTest, PictureOnlyFromAnAnsweredBitmap) {
  auto bitmap = SolidBitmap(kRed);
  HDC screen = GetDC(nullptr);
  const RECT frame{0, 0, 100, 100};
  HDC recorder = CreateEnhMetaFileW(screen, nullptr, &frame, nullptr);
  ReleaseDC(nullptr, screen);
  HENHMETAFILE emf = CloseEnhMetaFile(recorder);
  Gdiplus::GpMetafile* metafile = nullptr;
  // Passing TRUE gives the EMF handle to the metafile, which deletes it, so the test must not call
  // DeleteEnhMetaFile. metafileOwner then frees the metafile itself.
  ASSERT_EQ(Gdiplus::DllExports::GdipCreateMetafileFromEmf(emf, TRUE, &metafile), Gdiplus::Ok);
  TvlmGPImage metafileOwner(metafile, Gdiplus::Ok);
  const struct {
    const char* name;
    LRESULT answer;
    Gdiplus::GpImage* image;
    bool picture;
  } cases[] = {
      {"77 with a bitmap", VlmMessageAck, bitmap->NativeHandle(), true},
      {"another answer with a bitmap", 1, bitmap->NativeHandle(), false},
      {"0 with a bitmap", 0, bitmap->NativeHandle(), false},
      {"77 without an image", VlmMessageAck, nullptr, false},
      {"77 with a metafile", VlmMessageAck, metafile, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    r[0].picture = test.image;
    r[0].pictureAnswer = test.answer;
    // Both conditions must hold: the answer has to be VlmMessageAck, which is 77, and the image
    // has to be a bitmap. The metafile case has the right answer and still gives null.
    std::unique_ptr<TvlmGPBitmap> picture = PictureHelper::GetPicture(w[0]);
    EXPECT_EQ(picture != nullptr, test.picture);
    if (picture) {
      EXPECT_EQ(PixelOf(picture.get()), kRed);
    }
  }
  EXPECT_EQ(TvlmContainer::GetFormPicture(nullptr), nullptr);
  EXPECT_EQ(PictureHelper::GetPicture(gone), nullptr);
  EXPECT_EQ(PictureHelper::GetItemFlag(bitmap.get()), bitmap->NativeHandle());
  EXPECT_EQ(PictureHelper::GetItemFlag(nullptr), nullptr);
  EXPECT_EQ(PictureHelper::GetPictureMessage(), WM_VLMGETPICTURE);
}

TEST_F(ContainerTest, AFormLeavingWhileAskedForItsPictureLeavesTheRestRefreshed) {
  auto bitmap = SolidBitmap(kRed);
  for (Responder& each : r) {
    each.picture = bitmap->NativeHandle();
    each.pictureAnswer = VlmMessageAck;
  }
  TvlmContainer c(nullptr);
  c.AddForm(Param(w[0]));
  c.AddForm(Param(w[1]));
  c.AddForm(Param(w[2]));
  // Deleting entry 1 during its own question moves window 2 from index 2 to index 1. The refresh
  // must cope with the shift, and Picture(1) below is therefore the picture of window 2.
  r[1].onAsked = [&] { c.DeleteForm(Param(w[1])); };
  c.RefreshPictures(nullptr);
  // The callback refers to the local container, so it is removed before that goes out of scope;
  // the window itself lives until TearDown.
  r[1].onAsked = nullptr;
  EXPECT_EQ(Windows(c), (std::vector<HWND>{w[0], w[2]}));
  EXPECT_EQ(PixelOf(c.Picture(0)), kRed);
  EXPECT_EQ(PixelOf(c.Picture(1)), kRed);
}

// ---- questions to the member forms ----

enum class Ask { ActivateServiceForm, HasServiceForm, AllHideHeader, IsRegionStateAllowed };

struct QuestionCase {
  const char* name;
  Ask ask;
  std::vector<LRESULT> answers;  // one member form each; -1: a form that is gone
  bool result;
  // Counts forms that are gone as well, although they leave no trace in g_asked.
  size_t asked;  // forms asked, from the first
};

TEST_F(ContainerTest, QuestionsGoToTheMemberFormsInTabOrder) {
  constexpr LRESULT ack = VlmMessageAck;
  const std::vector<QuestionCase> cases = {
      {"activate: any 77 counts, every form is asked", Ask::ActivateServiceForm, {0, ack, 0}, true, 3},
      {"activate: none answers 77", Ask::ActivateServiceForm, {0, 0, -1}, false, 3},
      {"activate: empty container", Ask::ActivateServiceForm, {}, false, 0},
      {"service form: stops at the first 77", Ask::HasServiceForm, {0, ack, ack}, true, 2},
      {"service form: none", Ask::HasServiceForm, {0, -1, 1}, false, 3},
      {"hide header: all answer 77", Ask::AllHideHeader, {ack, ack}, true, 2},
      {"hide header: stops at the first other answer", Ask::AllHideHeader, {ack, 0, ack}, false, 2},
      {"hide header: a form that is gone does not agree", Ask::AllHideHeader, {-1, ack}, false, 1},
      {"hide header: empty container", Ask::AllHideHeader, {}, true, 0},
      {"region state: stops at the first 77", Ask::IsRegionStateAllowed, {0, ack, ack}, true, 2},
      {"region state: none", Ask::IsRegionStateAllowed, {0, 1}, false, 2},
      {"region state: empty container", Ask::IsRegionStateAllowed, {}, false, 0},
  };
  // Needed because a container without an owner answers no to some of these questions without
  // asking anyone. It is declared before the containers, so it outlives them.
  OwnerPtr owner(vcl::Create<OwnerForm>(nullptr));
  for (const QuestionCase& test : cases) {
    SCOPED_TRACE(test.name);
    TvlmContainer c(owner.get());
    std::vector<HWND> members;
    for (size_t i = 0; i < test.answers.size(); ++i) {
      const LRESULT answer = test.answers[i];
      // Clears what the previous case left in this responder. A case can have at most three
      // answers, since r and w have three elements.
      r[i] = Responder{};
      // All three commands get the same answer, so a wrong code would not show in the result; the
      // comparison of wParam below catches it.
      r[i].commands = {{vlmActivateServiceForm, answer}, {vlmHideHeader, answer}, {vlmExistAllowedRegionState, answer}};
      r[i].serviceForm = answer;
      members.push_back(answer == -1 ? gone : w[i]);
      c.AddForm(Param(members.back()));
    }
    // Cleared after the forms were added, so only messages caused by the question itself are
    // compared.
    g_asked.clear();
    bool result = false;
    WPARAM code = 0;
    LPARAM argument = 0;
    UINT msg = WM_VLMCOMMAND;
    switch (test.ask) {
      case Ask::ActivateServiceForm:
        result = c.ActivateServiceForm();
        code = vlmActivateServiceForm;
        break;
      case Ask::HasServiceForm:
        result = c.HasServiceForm();
        msg = WM_VLMEXISTSERVICEFORM;
        break;
      case Ask::AllHideHeader:
        result = c.AllHideHeader();
        code = vlmHideHeader;
        break;
      case Ask::IsRegionStateAllowed:
        // The region state must reach the forms as lParam; 3 is distinct from the 0 that the other
        // questions send.
        result = c.IsRegionStateAllowed(3);
        code = vlmExistAllowedRegionState;
        argument = 3;
        break;
    }
    EXPECT_EQ(result, test.result);
    // A form that is gone cannot record that it was asked.
    std::vector<HWND> expected;
    // For the answers {-1, ack} to the hide header question, one form counts as asked but it is
    // gone, so the expected list is empty. Window 1 appearing in it would mean that the loop did
    // not stop.
    for (size_t i = 0; i < test.asked; ++i)
      if (members[i] != gone) expected.push_back(members[i]);
    std::vector<HWND> asked;
    for (const Question& q : g_asked) {
      asked.push_back(q.window);
      EXPECT_EQ(q.msg, msg);
      EXPECT_EQ(q.wParam, code);
      EXPECT_EQ(q.lParam, argument);
    }
    EXPECT_EQ(asked, expected);
  }
}

TEST_F(ContainerTest, ActivateServiceFormAsksEveryFormEvenWhenOneEmptiesTheContainer) {
  TvlmContainer c(nullptr);
  for (size_t i = 0; i < 3; ++i) c.AddForm(Param(w[i]));
  r[0].commands[vlmActivateServiceForm] = VlmMessageAck;
  // The first form empties the container while it is being asked. Windows 1 and 2 must still get
  // the question, so the loop cannot depend on the live entries.
  r[0].onAsked = [&] { c.Clear(); };
  EXPECT_TRUE(c.ActivateServiceForm());
  r[0].onAsked = nullptr;
  ASSERT_EQ(g_asked.size(), 3u);
  EXPECT_EQ(g_asked[2].window, w[2]);
  EXPECT_EQ(c.Count(), 0);
}

TEST_F(ContainerTest, AnEmptyContainerAnswersWithItsOwnersServiceFormFlag) {
  OwnerPtr owner(vcl::Create<OwnerForm>(nullptr));
  TvlmContainer c(owner.get());
  EXPECT_FALSE(c.HasServiceForm());
  // With no member forms the result comes from this flag alone, and no window is asked.
  owner->FServiceForm = true;
  EXPECT_TRUE(c.HasServiceForm());
  EXPECT_TRUE(g_asked.empty());
}

TEST_F(ContainerTest, WithoutOwnerTheQuestionsAnswerNoAndTheLogSaysWhy) {
  TvlmContainer c(nullptr);
  EXPECT_FALSE(c.HasServiceForm());
  EXPECT_TRUE(Logged(L"TvlmContainer.FOwner = nil"));
  // The member would agree if it were asked, so the false below and the empty question list show
  // that the missing owner decides first.
  r[0].commands[vlmExistAllowedRegionState] = VlmMessageAck;
  c.AddForm(Param(w[0]));
  EXPECT_FALSE(c.IsRegionStateAllowed(1));
  EXPECT_TRUE(g_asked.empty());
  c.SetOwner(nullptr);
  EXPECT_EQ(c.GetOwner(), nullptr);
}

TEST_F(ContainerTest, HideOtherFormsHidesTheOthersThenTheOwnerOnce) {
  OwnerPtr owner(vcl::Create<OwnerForm>(nullptr));
  {
    SCOPED_TRACE("only the owner");
    TvlmContainer c(owner.get());
    // The owner is listed in its own container through its window handle, which is how
    // HideOtherForms can recognise its entry.
    c.AddForm(Param(owner->Handle()));
    c.HideOtherForms();
    EXPECT_EQ(owner->hidden, 1);  // 2 would mean the owner's window was sent the command too
    EXPECT_TRUE(g_asked.empty());
  }
  {
    SCOPED_TRACE("the owner among others");
    owner->hidden = 0;
    TvlmContainer c(owner.get());
    c.AddForm(Param(w[0]));
    c.AddForm(Param(owner->Handle()));
    c.AddForm(Param(w[1]));
    c.HideOtherForms();
    EXPECT_EQ(owner->hidden, 1);
    // Asserted before indexing. The owner's entry lies between the two others, so both must be
    // reached, in order, past the one that is skipped.
    ASSERT_EQ(g_asked.size(), 2u);
    EXPECT_EQ(g_asked[0].window, w[0]);
    EXPECT_EQ(g_asked[1].window, w[1]);
    EXPECT_EQ(g_asked[0].wParam, static_cast<WPARAM>(vlmHideForm));
  }
}

}  // namespace
