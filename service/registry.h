// The user registry's operations: the lookup behind Print and the list,
// register and delete operations of the administrator. Each takes the entries
// and their count explicitly; register and delete change the text of the rows
// the entries refer to (rows of kUserNameSize bytes), never the entries.
#pragma once

#include "service/state.h"

/// The storage of a registry's names: rows of kUserNameSize bytes, owned by
/// whoever sets the registry up (the runner, the console).
using RegistryRows = char[kMaxUsers][kUserNameSize];

/// Writes the start-up users (userA, userB and userC, the other rows empty)
/// into `rows` and points the service's registry entries at them, with the
/// start-up count.
void SetUpStartRegistry(RegistryRows& rows);

/// True when one of the first `count` entries equals `name`. Prints nothing.
bool IsRegisteredUser(const UserEntries& list, const char* name, int count);

/// Prints the registered users, one per line.
void ShowUserList(const UserEntries& list, int count);

/// Registers `id` (at most 9 bytes) unless it is present or the registry is full.
void RegisterUser(UserEntries& list, const char* id, int& count);

/// Removes `id` if it is registered.
void DeleteUser(UserEntries& list, const char* id, int& count);
