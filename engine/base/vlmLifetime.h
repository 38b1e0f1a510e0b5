#pragma once
// Event handlers are the add-in's own code: they may free the pane that raised them, its
// item, or the whole add-in (a disconnection frees the manager, its receiver window and
// every pane at once). Each object a handler can free carries a life token; code that
// calls a handler, or anything that may raise one, holds a watch on every object it
// touches afterwards and goes no further with one that died.
#include <memory>

namespace vlm {

class TvlmLifeWatch {
 public:
  TvlmLifeWatch() = default;
  explicit TvlmLifeWatch(std::shared_ptr<const bool> flag) noexcept : FFlag(std::move(flag)) {}
  bool Alive() const noexcept { return FFlag && *FFlag; }

 private:
  std::shared_ptr<const bool> FFlag;
};

class TvlmLifeToken {
 public:
  TvlmLifeToken() : FFlag(std::make_shared<bool>(true)) {}
  ~TvlmLifeToken() { End(); }
  TvlmLifeToken(const TvlmLifeToken&) = delete;
  TvlmLifeToken& operator=(const TvlmLifeToken&) = delete;

  TvlmLifeWatch Watch() const noexcept { return TvlmLifeWatch(FFlag); }
  // The owner is going: watchers stop now, before its destructor frees anything.
  void End() noexcept { *FFlag = false; }

 private:
  std::shared_ptr<bool> FFlag;
};

}  // namespace vlm
