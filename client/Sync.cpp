// The re-entrant lock every protocol component derives from. A copy is a
// fresh section: locks are never shared or copied.
#include "client/VexlinkHttp.h"

Sync::Sync() = default;

Sync::Sync(const Sync&) {}

Sync& Sync::operator=(const Sync&) { return *this; }

Sync::~Sync() = default;

void Sync::lock() { section_.lock(); }

void Sync::unlock() { section_.unlock(); }
