// platform/runtime: logical threads and the program lock, window models
// with their controls, properties and events, timers, message boxes,
// popups, file dialogs, program stop, and the seam to the renderer.
// Window procedures include this one header.
#pragma once

#include "platform/runtime/clock.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/events.h"
#include "platform/runtime/input.h"
#include "platform/runtime/keys.h"
#include "platform/runtime/list_format.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/props.h"
#include "platform/runtime/renderer.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
