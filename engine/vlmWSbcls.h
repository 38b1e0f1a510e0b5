#pragma once
// The host-window link, the form base and the objects of a form's place.
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"
