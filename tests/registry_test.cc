/*
 * Checks listing, looking up, adding and deleting users in the registry, which is an array of name
 * rows and a count passed beside it. The fixture starts each test with userA, userB and userC in
 * its own rows, so a test can look at a row directly as well as through the service. Console text
 * accumulates until the capture is restarted, so later checks in a test may include earlier
 * messages.
 */
#include "service/registry.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/standard_output.h"
#include "tests/service_fixture.h"

namespace {

using RegistryTest = ServiceTest;

TEST_F(RegistryTest, ShowsUsersOrTheNoUsersMessage) {
  ShowUserList(Service().UserList, Service().userCount);
  EXPECT_EQ(Console(), "-UserList-\nuserA\nuserB\nuserC\n");

  // Restarting the capture drops the first listing from the next comparison.
  platform::StopOutputCapture();
  platform::StartOutputCapture();
  // The three rows are still filled; the count of 0 alone makes the list empty.
  ShowUserList(Service().UserList, 0);
  EXPECT_EQ(Console(), "-UserList-\n등록 유저가 없습니다\n");
}

TEST_F(RegistryTest, LooksUpExactNamesWithinTheCount) {
  const UserEntries& list = Service().UserList;
  EXPECT_TRUE(IsRegisteredUser(list, "userB", 3));
  EXPECT_FALSE(IsRegisteredUser(list, "userb", 3));
  EXPECT_FALSE(IsRegisteredUser(list, "user", 3));
  // userC is in row 2, and a count of 2 covers rows 0 and 1 only.
  EXPECT_FALSE(IsRegisteredUser(list, "userC", 2));
  EXPECT_FALSE(IsRegisteredUser(list, "userA", 0));
  EXPECT_EQ(Console(), "");
}

TEST_F(RegistryTest, RegistersIntoTheNextRowOnce) {
  RegisterUser(Service().UserList, "userD", Service().userCount);
  EXPECT_EQ(Console(), "유저 userD를 등록했습니다\n");
  EXPECT_STREQ(rows[3], "userD");
  // The call itself raises the count from 3 to 4; the refused duplicate below leaves it there.
  EXPECT_EQ(Service().userCount, 4);

  RegisterUser(Service().UserList, "userD", Service().userCount);
  EXPECT_EQ(Console(), "유저 userD를 등록했습니다\n이미 등록된 id 입니다\n");
  EXPECT_EQ(Service().userCount, 4);
}

TEST_F(RegistryTest, RefusesToRegisterIntoAFullRegistry) {
  std::vector<std::string> names;
  // Names run from u0 up, all distinct, so every row is taken and u7 is a duplicate later on.
  for (int i = 0; i < kMaxUsers; ++i) names.push_back("u" + std::to_string(i));
  SetUsers(names);

  RegisterUser(Service().UserList, "extra", Service().userCount);
  EXPECT_EQ(Console(), "더 이상 유저를 등록할 수 없습니다 (최대 100명)\n");
  EXPECT_EQ(Service().userCount, kMaxUsers);
  EXPECT_EQ(Users(), names);

  // A duplicate still gets its own message, not the full one.
  platform::StopOutputCapture();
  platform::StartOutputCapture();
  RegisterUser(Service().UserList, "u7", Service().userCount);
  EXPECT_EQ(Console(), "이미 등록된 id 입니다\n");
}

TEST_F(RegistryTest, DeleteMovesTheFollowingRowsUp) {
  DeleteUser(Service().UserList, "userB", Service().userCount);
  EXPECT_EQ(Console(), "유저 userB 를 지웠습니다\n");
  EXPECT_EQ(Users(), (std::vector<std::string>{"userA", "userC"}));
  // Row 2 was copied up into row 1 and the count fell to 2, so only the count tells that row 2 is
  // free.
  EXPECT_STREQ(rows[1], "userC");
  EXPECT_STREQ(rows[2], "userC");  // no longer in use; keeps its old text
}

TEST_F(RegistryTest, DeleteOfAnAbsentUserChangesNothing) {
  DeleteUser(Service().UserList, "userD", Service().userCount);
  EXPECT_EQ(Console(), "등록된 유저가 아닙니다\n");
  EXPECT_EQ(Users(), (std::vector<std::string>{"userA", "userB", "userC"}));

  SetUsers({});
  DeleteUser(Service().UserList, "userA", Service().userCount);
  // The message appears twice because the capture still holds the one from the first delete.
  EXPECT_EQ(Console(), "등록된 유저가 아닙니다\n등록된 유저가 아닙니다\n");
  EXPECT_EQ(Service().userCount, 0);
}

}  // namespace
