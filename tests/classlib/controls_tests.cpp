// The windowed controls of a form: accelerators in captions, the tab order as controls come
// and go, and a label whose focus control goes first.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"

namespace {

TEST(Controls, TheAcceleratorIsTheCharacterAfterASingleAmpersand) {
  const struct {
    const wchar_t* caption;
    wchar_t accelerator;
  } cases[] = {
      {L"&OK", L'O'},        {L"Save && &Close", L'C'}, {L"A&&B", 0}, {L"&", 0},
      {L"Cancel", 0},        {L"Cancel&", 0},           {L"&&&x", L'x'},
  };
  for (const auto& c : cases) EXPECT_EQ(vcl::AcceleratorOf(c.caption), c.accelerator) << c.caption;
  EXPECT_TRUE(vcl::IsAccel(L'c', L"Save && &Close")) << "either case";
  EXPECT_FALSE(vcl::IsAccel(L's', L"Save && &Close"));
  EXPECT_FALSE(vcl::IsAccel(0, L"Cancel"));
}

// A form at a place of its own on the screen, with three controls in the order they join.
class ControlsForm : public ::testing::Test {
 protected:
  void SetUp() override {
    form = vcl::Create<vcl::TForm>(nullptr);
    form->SetBounds(120, 90, 300, 200);
    form->Show();
    first = vcl::Create<vcl::TEdit>(form);
    second = vcl::Create<vcl::TCheckBox>(form);
    third = vcl::Create<vcl::TButton>(form);
    for (vcl::TWinControl* c : {static_cast<vcl::TWinControl*>(first), static_cast<vcl::TWinControl*>(second),
                                static_cast<vcl::TWinControl*>(third)})
      c->SetParent(form);
    SetForegroundWindow(form->Handle());
  }
  void TearDown() override { vcl::Free(form); }

  std::vector<vcl::TWinControl*> Order() const { return form->TabList(); }

  vcl::TForm* form = nullptr;
  vcl::TEdit* first = nullptr;
  vcl::TCheckBox* second = nullptr;
  vcl::TButton* third = nullptr;
};

TEST_F(ControlsForm, TabOrderFollowsTheStoredOrderAndForgetsAFreedControl) {
  using List = std::vector<vcl::TWinControl*>;
  EXPECT_EQ(Order(), (List{first, second, third}));
  third->SetTabOrder(0);
  EXPECT_EQ(Order(), (List{third, first, second}));
  EXPECT_EQ(first->TabOrder(), 1);
  first->SetTabOrder(99);  // beyond the end: the last place
  EXPECT_EQ(Order(), (List{third, second, first}));

  // Tab from the last wraps round; a control that is no tab stop, or disabled, is passed over.
  first->SetFocus();
  EXPECT_TRUE(form->SelectNext(first, true, true));
  EXPECT_TRUE(third->Focused());
  second->SetTabStop(false);
  EXPECT_TRUE(form->SelectNext(third, true, true));
  EXPECT_TRUE(first->Focused());
  EXPECT_TRUE(form->SelectNext(first, false, false)) << "every control without the tab-stop test";
  EXPECT_TRUE(second->Focused());

  // A button made default later shows it as the system draws a default button.
  third->SetDefault(true);
  EXPECT_EQ(GetWindowLongPtrW(third->Handle(), GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);

  vcl::Free(second);
  EXPECT_EQ(Order(), (List{third, first}));
  EXPECT_EQ(form->ControlCount(), 2);
  third->SetEnabled(false);
  first->SetEnabled(false);
  EXPECT_FALSE(form->SelectNext(nullptr, true, true)) << "nothing can take the focus";
  EXPECT_EQ(form->Perform(vcl::CM_DIALOGKEY, VK_TAB, 0), 0) << "and the Tab is not the form's";
}

TEST_F(ControlsForm, ALabelWhoseFocusControlWentTakesNoAccelerator) {
  auto* label = vcl::Create<vcl::TLabel>(form);
  label->SetCaption(L"&Name");
  label->SetParent(form);
  label->SetFocusControl(first);
  third->SetFocus();
  EXPECT_EQ(form->Perform(vcl::CM_DIALOGCHAR, L'n', 0), 1);
  EXPECT_TRUE(first->Focused());
  vcl::Free(first);
  first = nullptr;
  EXPECT_EQ(label->FocusControl(), nullptr);
  EXPECT_EQ(form->Perform(vcl::CM_DIALOGCHAR, L'n', 0), 0);
}

}  // namespace
