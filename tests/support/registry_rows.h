// A registry of a test's own rows, set up as the runner sets up its
// storage: the service's entries point at the rows, the first holding the
// names given.
#pragma once

#include <string>
#include <vector>

#include "service/registry.h"
#include "service/state.h"

/// A test's own rows, as the runner's storage is.
using RegistryStorage = RegistryRows;

/// Points every registry entry at `rows` and registers exactly `names`.
void RegisterUsers(RegistryStorage& rows, const std::vector<std::string>& names);
