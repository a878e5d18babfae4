// Marks the component's exported boundary: everything else is hidden
// (the build uses -fvisibility=hidden).
#pragma once

#define VEXLINK_EXPORT __attribute__((visibility("default")))
