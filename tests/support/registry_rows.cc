/*
 * Points the service's user entries at the caller's rows, which must outlive that use, and copies
 * the names in.
 */
#include "tests/support/registry_rows.h"

#include <cstdio>

void RegisterUsers(RegistryStorage& rows, const std::vector<std::string>& names) {
  for (int i = 0; i < kMaxUsers; ++i) Service().UserList[i] = rows[i];
  for (size_t i = 0; i < names.size(); ++i) {
    std::snprintf(rows[i], kUserNameSize, "%s", names[i].c_str());
  }
  Service().userCount = static_cast<int>(names.size());
}
