#include "engine/host/vlmAppWindowBehaviour.h"

#include "classlib/Exceptions.h"

namespace vlm {
namespace {

TAppWindowBehaviour*& Slot() {
  static TAppWindowBehaviour* behaviour = nullptr;
  return behaviour;
}

}  // namespace

TAppWindowBehaviour* TAppWindowBehaviour::GetSingleton() { return Slot(); }

void TAppWindowBehaviour::SetSingleton(TAppWindowBehaviour* behaviour) {
  if (Slot()) {
    delete behaviour;  // the caller handed it over; keep the first
    throw vcl::Exception(L"AppWindowBehaviourSingleton already exists.");
  }
  Slot() = behaviour;
}

void FreeAppWindowBehaviourSingleton() {
  delete Slot();
  Slot() = nullptr;
}

}  // namespace vlm
