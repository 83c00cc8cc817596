#pragma once
// The effect library the engine runs its effect chains on: argument objects,
// effects, linkers and sample buffers (namespace QAE).
#include "platform/effects/qae.h"
