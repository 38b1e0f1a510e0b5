#include "Application.h"

namespace vcl {

TApplication& Application() {
  static TApplication app;
  return app;
}

}  // namespace vcl
