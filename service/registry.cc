/*
 * Keeps the list of users as text in fixed rows, reached through an array of pointers and a count.
 * SetUpStartRegistry ties the service's entries to the caller's rows; after that, registering and
 * deleting rewrite row text and move the count, while the pointers stay put.
 */
#include "service/registry.h"

#include <cstdio>
#include <cstring>

#include "platform/standard_output.h"

using platform::PlainOutput;

namespace {

constexpr char kUserListHeader[] = "-UserList-\n";
constexpr char kEmptyRegistryMessage[] = "등록 유저가 없습니다\n";
constexpr char kAlreadyRegisteredMessage[] = "이미 등록된 id 입니다\n";
constexpr char kUserRegisteredMessage[] = "유저 %s를 등록했습니다\n";
constexpr char kRegistryFullMessage[] = "더 이상 유저를 등록할 수 없습니다 (최대 100명)\n";
constexpr char kUnknownIdToDeleteMessage[] = "등록된 유저가 아닙니다\n";
constexpr char kUserDeletedMessage[] = "유저 %s 를 지웠습니다\n";

// Rows are kUserNameSize bytes; a longer text is cut rather than written past
// the row.
void CopyIntoRow(char* row, const char* text) { std::snprintf(row, kUserNameSize, "%s", text); }

}  // namespace

void SetUpStartRegistry(RegistryRows& rows) {
  static const char* const kStartUsers[kStartUserCount] = {"userA", "userB", "userC"};
  std::memset(rows, 0, sizeof rows);
  for (int i = 0; i < kStartUserCount; ++i) {
    std::snprintf(rows[i], kUserNameSize, "%s", kStartUsers[i]);
  }
  // All the entries get a row, beyond the three in use, because RegisterUser writes through the
  // entry at the count. The rows must outlive the service's use of them.
  for (int i = 0; i < kMaxUsers; ++i) Service().UserList[i] = rows[i];
  Service().userCount = kStartUserCount;
}

bool IsRegisteredUser(const UserEntries& list, const char* name, int count) {
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(list[i], name) == 0) return true;
  }
  return false;
}

void ShowUserList(const UserEntries& list, int count) {
  PlainOutput("%s", kUserListHeader);
  if (count == 0) {
    PlainOutput("%s", kEmptyRegistryMessage);
    return;
  }
  for (int i = 0; i < count; ++i) PlainOutput("%s\n", list[i]);
}

void RegisterUser(UserEntries& list, const char* id, int& count) {
  bool present = false;
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(list[i], id) == 0) {
      PlainOutput("%s", kAlreadyRegisteredMessage);
      present = true;
    }
  }
  if (present) return;
  // Tested after the search, so a known id is reported as present even when the registry is full.
  if (count >= kMaxUsers) {
    PlainOutput("%s", kRegistryFullMessage);
    return;
  }
  PlainOutput(kUserRegisteredMessage, id);
  CopyIntoRow(list[count], id);
  ++count;
}

void DeleteUser(UserEntries& list, const char* id, int& count) {
  if (!IsRegisteredUser(list, id, count)) {
    PlainOutput("%s", kUnknownIdToDeleteMessage);
    return;
  }
  for (int j = 0; j < count; ++j) {
    if (std::strcmp(list[j], id) != 0) continue;
    PlainOutput(kUserDeletedMessage, id);
    // Closes the gap by copying text down: deleting userA from userA, userB, userC leaves userB,
    // userC and a count of 2. The last row keeps its old text, outside the count.
    for (int k = j; k < count - 1; ++k) CopyIntoRow(list[k], list[k + 1]);
    --count;
  }
}
