// The part tree of the pane: the box layout of the base part, the main part's placement
// by side and region state, the splitter bar with its grip, and the form area.
#include "engine/pane/vlmPaneParts.h"

#include <algorithm>
#include <cmath>

#include "classlib/Exceptions.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmPaneHeaderParts.h"

namespace vlm {
namespace {

// Halves go to the even neighbour.
int32_t Round(double value) noexcept { return static_cast<int32_t>(std::nearbyint(value)); }

RECT Shrunk(const RECT& rect, const TvlmContentMargins& m) noexcept {
  return {rect.left + m.Left, rect.top + m.Top, rect.right - m.Right, rect.bottom - m.Bottom};
}

}  // namespace

// ---- the base part ----

TvlmPanePart::TvlmPanePart(TvlmContainerPane* pane, int32_t priority, TvlmPanePart* parent) noexcept
    : PartPriority(priority), FPane(pane), FParent(parent) {}

// Separate from the constructor because virtual calls made there would not reach the derived
// classes. InitParams comes first, since CreateParts works with the fields it sets.
void TvlmPanePart::AfterConstruction() {
  State = psNormal;
  InitParams();
  CreateParts();
}

TvlmPanePart::~TvlmPanePart() {
  try {
    if (FPane) FPane->PartFreed(this);
    // The derived part is already destroyed here, so ChildRemoved reaches the base version and not
    // the override that clears child pointers.
    DeleteParts();
  } catch (...) {
    // Nothing leaves a destructor: the entry is all the caller gets.
    LogException(std::wstring(ClassName()) + L".Destroy. " + vcl::CurrentExceptionMessage());
  }
}

// 1 lays the children out in a row from left to right, 0 in a column. Without a pane it is a row.
int32_t TvlmPanePart::Orientation() const noexcept { return FPane ? FPane->GetPartsOrientation() : 1; }

// Searches the parent's list, so the result changes when siblings are removed. It is -1 for the
// root and for a part that FreeChild has detached.
int32_t TvlmPanePart::IndexInParent() const {
  if (!FParent) return -1;
  for (size_t i = 0; i < FParent->Parts.size(); ++i)
    if (FParent->Parts[i].get() == this) return static_cast<int32_t>(i);
  return -1;
}

int32_t TvlmPanePart::GetHeight() {
  if (Parts.empty()) return DefaultHeight;
  int32_t height = 0;
  // Slots may be empty for a while, because RemoveChildAt leaves them; hence the test here and in
  // the other loops over Parts.
  for (auto& part : Parts)
    if (part) height = std::max(height, part->GetHeight());
  return height;
}

int32_t TvlmPanePart::GetWidth() {
  if (Parts.empty()) return DefaultWidth;
  // Both margins, the gaps between the children, then the children: three of 20 with a margin of 2
  // and a Spacing of 1 need 4 + 2 + 60 = 66.
  int32_t width = 2 * MarginAlong() + Spacing * (static_cast<int32_t>(Parts.size()) - 1);
  for (auto& part : Parts)
    if (part) width += part->GetWidth();
  return width;
}

int32_t TvlmPanePart::GetMinWidth() {
  if (Parts.empty()) return DefaultWidth;
  int32_t width = 2 * MarginAlong() + Spacing * (static_cast<int32_t>(Parts.size()) - 1);
  // Differs from GetWidth just in asking the children for GetMinWidth, which the gallery's caption
  // answers with its measured text.
  for (auto& part : Parts)
    if (part) width += part->GetMinWidth();
  return width;
}

// A part with children is not hit itself: a point in a margin or gap finds nothing. Parts that
// want their whole area as one target override this.
TvlmPanePart* TvlmPanePart::HitTest(POINT point) {
  if (Parts.empty()) return PtInRect(&Bounds, point) ? this : nullptr;
  for (auto& part : Parts)
    if (part)
      if (TvlmPanePart* found = part->HitTest(point)) return found;
  return nullptr;
}

void TvlmPanePart::SetState(PanePartState state) {
  // An unchanged or disabled part stops here, so MarkChanged follows only a real change of State.
  if (state == State || IsDisabled()) return;
  State = state;
  if (FPane) FPane->MarkChanged();
}

void TvlmPanePart::GetSize(int32_t& along, int32_t& across) {
  if (Parts.empty()) {
    along = DefaultWidth;
    across = DefaultHeight;
    return;
  }
  along = 2 * MarginAlong() + Spacing * (static_cast<int32_t>(Parts.size()) - 1);
  across = 0;
  for (auto& part : Parts) {
    if (!part) continue;
    int32_t a = 0;
    int32_t c = 0;
    part->GetSize(a, c);
    along += a;
    across = std::max(across, c);
  }
}

// The same sum as GetSize, but through the default sizes at each level. The gallery caption's
// measured width, which comes from its GetSize, does not enter here.
void TvlmPanePart::GetNaturalSize(int32_t& along, int32_t& across) const {
  if (Parts.empty()) {
    along = DefaultWidth;
    across = DefaultHeight;
    return;
  }
  along = 2 * MarginAlong() + Spacing * (static_cast<int32_t>(Parts.size()) - 1);
  across = 0;
  for (const auto& part : Parts) {
    if (!part) continue;
    int32_t a = 0;
    int32_t c = 0;
    part->GetNaturalSize(a, c);
    along += a;
    across = std::max(across, c);
  }
}

void TvlmPanePart::InitParams() {
  Bounds = {0, 0, 0, 0};
  DefaultWidth = FPane ? FPane->GetButtonWidth() : 0;
  // Header style 1 has a fixed height of 20; otherwise the pane's button height counts.
  DefaultHeight = !FPane ? 0 : FPane->GetHeaderStyle() == 1 ? 20 : FPane->GetButtonHeight();
  MarginX = FPane ? FPane->GetPartMargin() : 0;
  MarginY = 0;
  Spacing = 1;
  Stretch = false;
  State = psNormal;
  AllowDrag = true;
  // Comes after State is set to psNormal, which would otherwise overwrite the disabled state.
  if (IsDisabled()) State = psDisabled;
}

bool TvlmPanePart::HasStretch() const {
  // A part's own flag counts only while it has no children; after that a single stretching
  // descendant makes the whole branch stretch.
  if (Parts.empty()) return Stretch;
  return std::any_of(Parts.begin(), Parts.end(), [](const auto& part) { return part && part->HasStretch(); });
}

int32_t TvlmPanePart::GetExtent() const noexcept {
  return Orientation() == 0 ? Bounds.bottom - Bounds.top : Bounds.right - Bounds.left;
}

TvlmPanePart* TvlmPanePart::AddPart(TvlmPanePartClass partClass, int32_t priority) {
  if (!partClass) return nullptr;
  return AddChild(partClass(FPane, priority, this));
}

TvlmPanePart* TvlmPanePart::AddChild(std::unique_ptr<TvlmPanePart> part) {
  if (!part) return nullptr;
  // Parts owns the child; the pointer returned is just for use while the child stays in the list.
  Parts.push_back(std::move(part));
  return Parts.back().get();
}

TvlmPanePart* TvlmPanePart::GetChild(int32_t index) const noexcept {
  if (index < 0 || index >= static_cast<int32_t>(Parts.size())) return nullptr;
  return Parts[static_cast<size_t>(index)].get();
}

// The children are made anew each time, so parts dropped at a smaller size return and the pane's
// present state is followed. Pointers to children, and the state held in them, do not survive this
// call. UpdateBounds comes last because it places what CreateParts has made.
void TvlmPanePart::SetBounds(const RECT& bounds) {
  Bounds = bounds;
  DeleteParts();
  CreateParts();
  UpdateBounds();
}

// Writes State directly, without the disabled test and the MarkChanged call of SetState. The part
// given as except is skipped together with its children.
void TvlmPanePart::SetChildrenState(PanePartState state, const TvlmPanePart* except, bool recursive) noexcept {
  for (auto& part : Parts) {
    if (!part || part.get() == except) continue;
    part->State = state;
    if (recursive) part->SetChildrenState(state, except, true);
  }
}

void TvlmPanePart::DeleteParts() {
  try {
    while (!Parts.empty()) {
      // The child leaves the list before it is freed, so code called by FreeChild does not find it
      // in Parts, and an exception leaves the list consistent.
      std::unique_ptr<TvlmPanePart> child = std::move(Parts.front());
      Parts.erase(Parts.begin());
      FreeChild(std::move(child));
    }
  } catch (...) {
    LogException(std::wstring(ClassName()) + L".DeleteParts. " + vcl::CurrentExceptionMessage());
    throw;
  }
}

// Empties the slot but keeps it, so the indexes of the other children stay valid during a loop.
// The caller has to erase it.
void TvlmPanePart::RemoveChildAt(size_t index) {
  if (index >= Parts.size()) return;
  FreeChild(std::move(Parts[index]));
}

// A child may be freed while one of its own handlers is still running (a click that
// toggles the region relays the pane out): the pane then keeps it until its input
// handling is done.
void TvlmPanePart::FreeChild(std::unique_ptr<TvlmPanePart> child) {
  if (!child) return;
  // The parent hears of it while the child still exists, so it can compare and clear its own
  // pointers.
  ChildRemoved(child.get());
  // A part kept by the pane may outlive its parent, so the link back is cut. Without a pane the
  // child is destroyed when this method returns.
  child->FParent = nullptr;
  if (FPane) FPane->RetirePart(std::move(child));
}

// Returns true when a hidden child was removed: it had been given room, which the others can take
// in another pass.
bool TvlmPanePart::LayoutPass() {
  const bool horizontal = Orientation() == 1;
  const int32_t margin = MarginAlong();
  // 1. Make room: the lowest priority goes first, the earliest of equals.
  while (!Parts.empty()) {
    size_t lowest = 0;
    for (size_t i = 1; i < Parts.size(); ++i)
      if (Parts[i]->PartPriority < Parts[lowest]->PartPriority) lowest = i;
    // GetWidth is asked again after each removal. Three children of 20 with a Spacing of 1 need
    // 62; in an extent of 50 one goes, and the remaining 41 fit.
    if (GetExtent() >= GetWidth()) break;
    std::unique_ptr<TvlmPanePart> child = std::move(Parts[lowest]);
    Parts.erase(Parts.begin() + static_cast<std::ptrdiff_t>(lowest));
    FreeChild(std::move(child));
  }
  if (Parts.empty()) return false;

  // 2. The free room and the stretching children's share of it.
  const int32_t count = static_cast<int32_t>(Parts.size());
  int32_t fixed = 0;
  int32_t stretching = 0;
  for (auto& part : Parts) {
    if (part->HasStretch())
      ++stretching;
    else
      fixed += part->GetWidth();
  }
  // May be negative where GetWidth is overridden with a compact size. A gallery item 20 wide with
  // an icon of 16 has 20 - 16 - 8 - 4 = -8 left for its caption, which step 4 then drops.
  const int32_t free = GetExtent() - fixed - 2 * margin - Spacing * (count - 1);
  const int32_t share = stretching > 0 ? Round(static_cast<double>(free) / stretching) : 0;

  // 3. Place them in order, centred across the axis.
  const int32_t ownAcross = horizontal ? Bounds.bottom - Bounds.top : Bounds.right - Bounds.left;
  POINT cursor{Bounds.left + MarginX, Bounds.top + MarginY};
  // All rectangles are worked out before a child is laid out or removed, so step 4 does not shift
  // them.
  std::vector<RECT> placed(Parts.size());
  int32_t given = 0;
  int32_t stretchLeft = stretching;
  for (size_t i = 0; i < Parts.size(); ++i) {
    TvlmPanePart& part = *Parts[i];
    int32_t a = 0;
    int32_t c = 0;
    part.GetNaturalSize(a, c);
    int32_t along = a;
    if (part.HasStretch()) {
      // The last stretching child takes what is left, so rounding loses no pixel: 101 for two
      // gives 50 and 51, 100 for three gives 33, 33 and 34.
      along = --stretchLeft == 0 ? free - given : share;
      given += along;
    }
    // With an odd difference the part is not quite centred: 5 gives 2 (from 2.5), 7 gives 4 (from
    // 3.5).
    const int32_t offset = Round((ownAcross - c) / 2.0);
    RECT& r = placed[i];
    if (horizontal) {
      r = {cursor.x, cursor.y + offset, cursor.x + along, cursor.y + offset + c};
      // A part without any size along the row adds no gap either.
      if (along > 0) cursor.x = r.right + Spacing;
    } else {
      r = {cursor.x + offset, cursor.y, cursor.x + offset + c, cursor.y + along};
      if (along > 0) cursor.y = r.bottom + Spacing;
    }
  }

  // 4. Drop the empty and the hidden ones; lay out the others' subtrees.
  bool removedHidden = false;
  for (size_t i = 0; i < Parts.size(); ++i) {
    TvlmPanePart* part = Parts[i].get();
    RECT r = placed[i];
    // Asked this late on purpose of the order: earlier siblings already have their bounds, and the
    // gallery's next button counts the items its row has kept.
    const bool hidden = part->IsHidden();
    if (r.right - r.left <= 0 || hidden) {
      // A part dropped for being empty does not call for another pass, only a hidden one does.
      removedHidden = removedHidden || hidden;
      RemoveChildAt(i);
      continue;
    }
    // A lone button of a row sits at its far end.
    if (horizontal && Parts.size() == 1 && !part->HasStretch()) {
      // With a right edge of 200, a margin of 2 and a width of 20 the button lies from 178 to 198.
      // Slots emptied in this pass still count, so the test means a part that was alone from the
      // start of the pass.
      const int32_t width = r.right - r.left;
      r.right = Bounds.right - MarginX;
      r.left = r.right - width;
    }
    part->SetBounds(r);
  }
  Parts.erase(std::remove(Parts.begin(), Parts.end(), nullptr), Parts.end());
  return removedHidden;
}

void TvlmPanePart::UpdateBounds() {
  // Ends by itself, because a pass that returns true has removed at least one child and none are
  // added in between.
  while (LayoutPass()) {
  }
}

void TvlmPanePart::ClipRegion(TvlmGPRegion& region, int32_t dx, int32_t dy) {
  // Parts with children just pass the call down; the form area is the one that changes the region.
  for (auto& part : Parts)
    if (part) part->ClipRegion(region, dx, dy);
}

void TvlmPanePart::Paint(TvlmGPGraphics& graphics) {
  for (auto& part : Parts)
    if (part) part->Paint(graphics);
}

// The handler may free the pane and with it this part: it runs from a copy, and nothing
// of the part is read after it.
void TvlmPanePart::Click(TvlmPanePart* sender, POINT) {
  if (!OnClick || State != psPressed) return;
  const TvlmPanePartEvent handler = OnClick;
  handler(sender);
}

void TvlmPanePart::MouseDown(WPARAM, POINT) { SetState(psPressed); }

void TvlmPanePart::MouseMove(UINT, POINT) { SetState(psHot); }

void TvlmPanePart::DblClick(TvlmPanePart* sender, POINT) {
  if (!OnDblClick) return;
  const TvlmPanePartEvent handler = OnDblClick;
  handler(sender);
}

// ---- the main part ----

void TvlmPanePartMain::InitParams() {
  TvlmPanePart::InitParams();
  DefaultWidth = 0;
  DefaultHeight = 0;
  MarginX = 0;
  MarginY = 0;
  Spacing = 0;
}

void TvlmPanePartMain::CreateParts() {
  TvlmContainerPane* pane = Pane();
  if (!pane) return;
  // A hidden pane keeps nothing but the splitter, whose grip is the way to bring it back.
  if (pane->IsHidden()) {
    Splitter = AddPart<TvlmPanePartSplitter>(0);
    return;
  }
  if (pane->IsHeaderVisible()) Header = AddPart<TvlmPanePartHeader>(1);
  if (pane->CanDock()) Splitter = AddPart<TvlmPanePartSplitter>(0);
  if (!pane->IsMinimized()) FormArea = AddPart<TvlmPanePartFormArea>(2);
}

void TvlmPanePartMain::ChildRemoved(TvlmPanePart* child) noexcept {
  // These are plain pointers to children owned by Parts; UpdateBounds and Paint test them for
  // null, so they must be cleared before the child goes.
  if (child == FormArea) FormArea = nullptr;
  if (child == Splitter) Splitter = nullptr;
  if (child == Header) Header = nullptr;
}

// Where header (H), splitter (S) and form area (F) go, cut from the content rectangle C.
void TvlmPanePartMain::UpdateBounds() {
  TvlmContainerPane* pane = Pane();
  if (!pane) return;
  const RECT c = Shrunk(Bounds, pane->GetContentMargins());
  const int32_t l = c.left, t = c.top, r = c.right, b = c.bottom;
  // A header or splitter that is not wanted counts as 0, so the rectangles below need no separate
  // cases and the form area gets the room.
  const int32_t h = pane->IsHeaderVisible() ? pane->GetHeaderHeight() : 0;
  const int32_t s = pane->CanDock() ? pane->GetSplitterSize().Normal : 0;
  RECT header = c;
  RECT splitter = c;
  RECT area = c;
  const int32_t layout = pane->GetLayout();
  if (pane->IsHidden()) {
    // Only the splitter, over all of C.
  } else if (pane->IsMinimized()) {
    // The header takes its height from the docked edge and the splitter all the rest, not its
    // usual size. At wlLeft, with C 30 wide and h = 25, the header covers 0 to 25 and the splitter
    // 25 to 30.
    switch (layout) {
      case wlLeft:
        header = {l, t, l + h, b};
        splitter = {l + h, t, r, b};
        break;
      case wlRight:
        header = {r - h, t, r, b};
        splitter = {l, t, r - h, b};
        break;
      case wlTop:
        header = {l, t, r, t + h};
        splitter = {l, t + h, r, b};
        break;
      case wlBottom:
        header = {l, b - h, r, b};
        splitter = {l, t, r, b - h};
        break;
      default:
        break;
    }
  } else {
    // The splitter lies on the side away from the docked edge, and the header is always on top of
    // the form. At wlLeft, with C = (0, 0, 200, 400), h = 25 and s = 5: header (0, 0, 195, 25),
    // splitter (195, 0, 200, 400), area (0, 25, 195, 400).
    switch (layout) {
      case wlLeft:
        header = {l, t, r - s, t + h};
        splitter = {r - s, t, r, b};
        area = {l, t + h, r - s, b};
        break;
      case wlRight:
        header = {l + s, t, r, t + h};
        splitter = {l, t, l + s, b};
        area = {l + s, t + h, r, b};
        break;
      case wlTop:
        header = {l, t, r, t + h};
        splitter = {l, b - s, r, b};
        area = {l, t + h, r, b - s};
        break;
      case wlBottom:
        header = {l, t + s, r, t + s + h};
        splitter = {l, t, r, t + s};
        area = {l, t + s + h, r, b};
        break;
      default:
        header = {l, t, r, t + h};
        area = {l, t + h, r, b};
        break;
    }
  }
  // The pointers are null for parts that CreateParts left out. SetBounds also makes the children
  // of each part again.
  if (FormArea) FormArea->SetBounds(area);
  if (Header) Header->SetBounds(header);
  if (Splitter) Splitter->SetBounds(splitter);
}

void TvlmPanePartMain::Paint(TvlmGPGraphics& graphics) {
  if (Header) Header->Paint(graphics);
  if (Splitter) Splitter->Paint(graphics);
  if (FormArea) FormArea->Paint(graphics);
}

// ---- the splitter bar and its grip ----

void TvlmPanePartSplitter::InitParams() {
  TvlmPanePart::InitParams();
  AllowDrag = false;
  TvlmContainerPane* pane = Pane();
  // Does the same as a click on the grip, so a double click anywhere on the bar works as well.
  OnDblClick = [pane](TvlmPanePart* sender) {
    if (pane) pane->SplitterButtonClick(sender);
  };
}

void TvlmPanePartSplitter::CreateParts() {
  TvlmContainerPane* pane = Pane();
  if (!pane || pane->IsMinimized()) return;
  // A pane already hidden gets its grip even where hiding is not allowed, since it could not be
  // shown again with it otherwise.
  if (pane->GetIsHiddenStateAllowed() || pane->IsHidden()) Grip = AddPart<TvlmPanePartSplitterButton>(0);
}

void TvlmPanePartSplitter::ChildRemoved(TvlmPanePart* child) noexcept {
  if (child == Grip) Grip = nullptr;
}

// The grip is a 3 x 36 strip at the bar's start, centred along it; plain pixels.
void TvlmPanePartSplitter::UpdateBounds() {
  // Replaces the box layout, so the grip's priority and default size play no part.
  if (!Grip) return;
  TvlmContainerPane* pane = Pane();
  RECT grip{};
  if (pane && pane->IsHidden()) {
    // The hidden pane is just this bar, so all of it acts as the grip.
    grip = Bounds;
  } else {
    const int32_t w = Bounds.right - Bounds.left;
    const int32_t h = Bounds.bottom - Bounds.top;
    switch (pane ? pane->GetLayout() : 0) {
      case wlLeft:
      case wlRight: {
        // Measured from the bar's own corner first: a bar 400 high gives m = 200 and a grip from
        // 182 to 218, 3 wide. OffsetRect then moves it to the bar's place.
        const int32_t m = Round(h / 2.0);
        grip = {0, m - 18, 3, m + 18};
        break;
      }
      case wlTop:
      case wlBottom: {
        const int32_t m = Round(w / 2.0);
        grip = {m - 18, 0, m + 18, 3};
        break;
      }
      default:
        break;
    }
    // Other layouts leave the rectangle empty, and an empty one is not moved.
    if (!IsRectEmpty(&grip)) OffsetRect(&grip, Bounds.left, Bounds.top);
  }
  Grip->SetBounds(grip);
}

// A press within a pixel of the grip still hits the grip.
TvlmPanePart* TvlmPanePartSplitter::HitTest(POINT point) {
  // The grip is tested first because it lies inside the bar. The bar itself must be found too,
  // which the base version would not do for a part with children.
  if (Grip) {
    RECT around = Grip->Bounds;
    InflateRect(&around, 1, 1);
    if (PtInRect(&around, point)) return Grip;
  }
  return PtInRect(&Bounds, point) ? this : nullptr;
}

// The bar repaints with the pane anyway; leaving it gives the arrow back.
void TvlmPanePartSplitter::SetState(PanePartState state) {
  if (state == State) return;
  State = state;
  if (state == psNormal && Pane()) Pane()->SetSplitterCursor(crDefault);
}

void TvlmPanePartSplitter::MouseMove(UINT mouseMsg, POINT point) {
  TvlmPanePart::MouseMove(mouseMsg, point);
  // Other messages change the State but leave the cursor as it is.
  if (mouseMsg != WM_MOUSEMOVE || !Pane()) return;
  switch (Pane()->GetLayout()) {
    // A bar at a side edge is dragged left and right, one at the top or bottom edge up and down.
    case wlLeft:
    case wlRight:
      Pane()->SetSplitterCursor(crHSplit);
      break;
    case wlTop:
    case wlBottom:
      Pane()->SetSplitterCursor(crVSplit);
      break;
    default:
      Pane()->SetSplitterCursor(crDefault);
      break;
  }
}

void TvlmPanePartSplitter::MouseDown(WPARAM keys, POINT point) {
  TvlmPanePart::MouseDown(keys, point);
  if (Pane()) Pane()->CreateSplitterRuler(Bounds);
}

// A bar without a grip cannot hide its region.
void TvlmPanePartSplitter::DblClick(TvlmPanePart* sender, POINT point) {
  if (Grip) TvlmPanePart::DblClick(sender, point);
}

void TvlmPanePartSplitter::Paint(TvlmGPGraphics& graphics) {
  // The bar first, then the grip on top of it.
  if (Pane()) Pane()->PaintSplitter(graphics, Bounds);
  TvlmPanePart::Paint(graphics);
}

void TvlmPanePartSplitterButton::InitParams() {
  TvlmPanePart::InitParams();
  AllowDrag = false;
  TvlmContainerPane* pane = Pane();
  OnClick = [pane](TvlmPanePart* sender) {
    if (pane) pane->SplitterButtonClick(sender);
  };
}

// The grip shows the arrow, not the bar's resize cursor.
void TvlmPanePartSplitterButton::MouseMove(UINT mouseMsg, POINT point) {
  // The base version only sets the hot state; the cursor is this part's own business.
  TvlmPanePart::MouseMove(mouseMsg, point);
  if (mouseMsg == WM_MOUSEMOVE && Pane()) Pane()->SetSplitterCursor(crDefault);
}

void TvlmPanePartSplitterButton::Paint(TvlmGPGraphics& graphics) {
  if (Pane()) Pane()->PaintSplitterButton(graphics, Bounds, State);
}

// ---- the form area ----

void TvlmPanePartFormArea::InitParams() {
  TvlmPanePart::InitParams();
  AllowDrag = false;
}

void TvlmPanePartFormArea::UpdateBounds() {
  // Replaces the box layout, as this part has no children. FormRect is what remains for the form
  // inside the border.
  FormRect = Bounds;
  TvlmContainerPane* pane = Pane();
  if (!pane) return;
  // With a border of 1 the form loses a pixel on all four sides: (0, 25, 195, 400) becomes (1, 26,
  // 194, 399). Otherwise a visible header costs it just the top row.
  if (pane->GetRegionBorderWidth() == 1)
    InflateRect(&FormRect, -1, -1);
  else if (pane->IsHeaderVisible())
    FormRect.top += 1;
  pane->ApplyFormRect(FormRect);
}

// Copying the back buffer to the window never paints over the form.
void TvlmPanePartFormArea::ClipRegion(TvlmGPRegion& region, int32_t dx, int32_t dy) {
  if (Pane() && Pane()->IsMinimized()) return;
  // A copy is moved by dx and dy, so FormRect itself stays in the pane's coordinates.
  RECT rect = FormRect;
  OffsetRect(&rect, dx, dy);
  region.Combine(RectToGPRect(rect));
}

void TvlmPanePartFormArea::Paint(TvlmGPGraphics& graphics) {
  // Bounds does not include its right and bottom edge, so the last pixels inside are one less: 195
  // becomes 194.
  if (Pane())
    Pane()->PaintFormAreaBorder(graphics, {Bounds.left, Bounds.top, Bounds.right - 1, Bounds.bottom - 1}, 1);
}

}  // namespace vlm
