/*
 * Drives a print queue held by the test through its append and advance calls, judging each append
 * by the text echoed to the captured console and the advances by the queue's fields. Captured text
 * accumulates between calls, so an expected string includes earlier echoes unless the capture is
 * restarted.
 */
#include "service/job_queue.h"

#include <gtest/gtest.h>

#include "platform/standard_output.h"
#include "tests/service_fixture.h"

namespace {

// A queue of the test's own: the queue's rules need no printer and no lock.
class JobQueueTest : public ServiceTest {
 protected:
  JobQueue queue;
};

TEST_F(JobQueueTest, EchoesEachAppendAndTheWholeQueue) {
  EnqueueJob(queue, "userA", "abc.txt");
  EXPECT_EQ(Console(), "userA\nabc.txt\n1\nuserA abc.txt\n");
  EnqueueJob(queue, "userB", "nts.txt");
  EXPECT_EQ(Console(),
            "userA\nabc.txt\n1\nuserA abc.txt\n"
            "userB\nnts.txt\n2\nuserA abc.txt\nuserB nts.txt\n");
}

TEST_F(JobQueueTest, AFullQueueRefusesAndListsOnTheSameLine) {
  for (const char* file : {"1", "2", "3", "4", "5"}) EnqueueJob(queue, "u", file);
  // Restarting the capture drops the echoes of the five accepted jobs, so the next check sees only
  // what the refused append wrote.
  platform::StopOutputCapture();
  platform::StartOutputCapture();
  EnqueueJob(queue, "late", "6");
  EXPECT_EQ(Console(), "대기열 초과!u 1\nu 2\nu 3\nu 4\nu 5\n");
  EXPECT_EQ(queue.queueCount, 5);
}

TEST_F(JobQueueTest, AdvanceLoadsTheNewHeadButKeepsTheRequestOfAnEmptiedQueue) {
  std::string currentUser = "userA";
  std::string currentFile = "abc.txt";
  EnqueueJob(queue, "userA", "abc.txt");
  EnqueueJob(queue, "userB", "nts.txt");

  AdvanceQueue(queue, currentUser, currentFile);
  EXPECT_EQ(queue.queueCount, 1);
  EXPECT_EQ(queue.jobs[0].user, "userB");
  EXPECT_EQ(queue.jobs[0].file, "nts.txt");
  EXPECT_EQ(currentUser, "userB");
  EXPECT_EQ(currentFile, "nts.txt");

  // Neither value matches the last job's own fields, so finding both unchanged proves that
  // emptying the queue wrote nothing into them.
  currentUser = "abc.txt";
  currentFile = "userA";
  AdvanceQueue(queue, currentUser, currentFile);
  EXPECT_EQ(queue.queueCount, 0);
  EXPECT_EQ(currentUser, "abc.txt");
  EXPECT_EQ(currentFile, "userA");
}

}  // namespace
