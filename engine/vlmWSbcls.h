#pragma once
// The host-window link, the form base and the objects of a form's place.
#include "vlmAppWindow.h"
#include "vlmContainer.h"
#include "vlmContainerPane.h"
#include "vlmForm.h"
#include "vlmFormRegion.h"
