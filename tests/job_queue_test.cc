#include "service/job_queue.h"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/console.h"
#include "tests/service_fixture.h"

namespace {

using JobQueueTest = ServiceTest;

TEST_F(JobQueueTest, EchoesEachAppendAndTheWholeQueue) {
  platform::MutexLock lock(&Service().lock);
  EnqueueJob("userA", "abc.txt");
  EXPECT_EQ(Console(), "userA\nabc.txt\n1\nuserA abc.txt\n");
  EnqueueJob("userB", "nts.txt");
  EXPECT_EQ(Console(),
            "userA\nabc.txt\n1\nuserA abc.txt\n"
            "userB\nnts.txt\n2\nuserA abc.txt\nuserB nts.txt\n");
}

TEST_F(JobQueueTest, AFullQueueRefusesAndListsOnTheSameLine) {
  platform::MutexLock lock(&Service().lock);
  for (const char* file : {"1", "2", "3", "4", "5"}) EnqueueJob("u", file);
  platform::StopConsoleCapture();
  platform::StartConsoleCapture();
  EnqueueJob("late", "6");
  EXPECT_EQ(Console(), "대기열 초과!u 1\nu 2\nu 3\nu 4\nu 5\n");
  EXPECT_EQ(Service().queueCount, 5);
}

TEST_F(JobQueueTest, AdvanceLoadsTheNewHeadButKeepsTheRequestOfAnEmptiedQueue) {
  platform::MutexLock lock(&Service().lock);
  Service().currentUser = "userA";
  Service().currentFile = "abc.txt";
  EnqueueJob("userA", "abc.txt");
  EnqueueJob("userB", "nts.txt");

  AdvanceQueue();
  EXPECT_EQ(Service().queueCount, 1);
  EXPECT_EQ(Service().queueUser[0], "userB");
  EXPECT_EQ(Service().queueFile[0], "nts.txt");
  EXPECT_EQ(Service().currentUser, "userB");
  EXPECT_EQ(Service().currentFile, "nts.txt");

  Service().currentUser = "abc.txt";
  Service().currentFile = "userA";
  AdvanceQueue();
  EXPECT_EQ(Service().queueCount, 0);
  EXPECT_EQ(Service().currentUser, "abc.txt");
  EXPECT_EQ(Service().currentFile, "userA");
}

}  // namespace
