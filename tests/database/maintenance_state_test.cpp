/*
 * Tests MaintenanceState, the gate between ordinary operations and maintenance such as a backup.
 * begin_operation and begin_maintenance return guards that end what they began when destroyed or
 * assigned over. The two exclude each other, and any refusal carries "BACKUP_BUSY".
 * mark_restart_pending and mark_broken make every later begin fail. Moved guards end once, and
 * concurrent begins and ends leave the count balanced.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "database/database.hpp"

namespace tavrel::database {
namespace {

TEST(MaintenanceStateTest, StartsIdle) {
  auto state = MaintenanceState::create();
  EXPECT_EQ(state->active_operations(), 0u);
  EXPECT_FALSE(state->maintenance_active());
  EXPECT_FALSE(state->is_restart_pending());
}

TEST(MaintenanceStateTest, OperationsAndMaintenanceExcludeEachOther) {
  auto state = MaintenanceState::create();
  {
    Result<OperationGuard> operation = state->begin_operation();
    ASSERT_TRUE(operation);
    // kBackupBusy equals the "BACKUP_BUSY" literal checked in the other tests.
    EXPECT_EQ(state->begin_maintenance().error(), kBackupBusy);
  }
  {
    Result<MaintenanceGuard> maintenance = state->begin_maintenance();
    ASSERT_TRUE(maintenance);
    EXPECT_TRUE(state->maintenance_active());
    EXPECT_EQ(state->begin_operation().error(), "BACKUP_BUSY");
    EXPECT_EQ(state->begin_maintenance().error(), "BACKUP_BUSY");
    // Active maintenance does not count as an operation.
    EXPECT_EQ(state->active_operations(), 0u);
  }
  EXPECT_FALSE(state->maintenance_active());
  // The guard here is a temporary ended at the end of the statement, so the count below is back to
  // zero.
  EXPECT_TRUE(state->begin_operation());
  EXPECT_EQ(state->active_operations(), 0u);
}

TEST(MaintenanceStateTest, RestartPendingRefusesEverythingForGood) {
  auto state = MaintenanceState::create();
  {
    Result<MaintenanceGuard> maintenance = state->begin_maintenance();
    ASSERT_TRUE(maintenance);
    // Marked while maintenance is held: after the guard ends, maintenance is inactive but the
    // restart stays pending.
    state->mark_restart_pending();
  }
  EXPECT_FALSE(state->maintenance_active());
  EXPECT_TRUE(state->is_restart_pending());
  EXPECT_EQ(state->begin_operation().error(), "BACKUP_BUSY");
  EXPECT_EQ(state->begin_maintenance().error(), "BACKUP_BUSY");
  EXPECT_TRUE(state->is_restart_pending());
}

TEST(MaintenanceStateTest, BrokenLockRefusesAllAndReportsARestart) {
  auto state = MaintenanceState::create();
  Result<OperationGuard> running = state->begin_operation();
  ASSERT_TRUE(running);
  // Broken while an operation is still running.
  state->mark_broken();
  EXPECT_EQ(state->begin_operation().error(), "BACKUP_BUSY");
  EXPECT_EQ(state->begin_maintenance().error(), "BACKUP_BUSY");
  EXPECT_TRUE(state->is_restart_pending());
  running = fail(std::string("ended"));  // ending changes nothing once broken
  // Once broken, ending a guard no longer lowers the count, so it stays at 1.
  EXPECT_EQ(state->active_operations(), 1u);
  state->mark_restart_pending();
  EXPECT_TRUE(state->is_restart_pending());
}

TEST(MaintenanceStateTest, GuardsEndExactlyOnceThroughMoves) {
  auto state = MaintenanceState::create();
  std::vector<OperationGuard> guards;
  for (int i = 0; i < 100; ++i) {
    Result<OperationGuard> guard = state->begin_operation();
    ASSERT_TRUE(guard);
    guards.push_back(std::move(guard).value());
  }
  EXPECT_EQ(state->active_operations(), 100u);

  // Moving hands the operation to the new guard without ending it, so the count stays 100.
  OperationGuard moved = std::move(guards.back());
  guards.pop_back();
  EXPECT_EQ(state->active_operations(), 100u);
  // The guard assigned over ends its own operation, which takes the count from 100 to 99.
  moved = std::move(guards.back());  // the assigned-over guard ends its operation
  guards.pop_back();
  EXPECT_EQ(state->active_operations(), 99u);
  // Destroying the remaining 98 guards leaves only the one held by moved.
  guards.clear();
  EXPECT_EQ(state->active_operations(), 1u);
  moved = OperationGuard{};
  EXPECT_EQ(state->active_operations(), 0u);
  EXPECT_TRUE(state->begin_maintenance());
}

TEST(MaintenanceStateTest, ConcurrentOperationsBalance) {
  auto state = MaintenanceState::create();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // 8 threads × 1000 begin-end pairs, each guard ending with its loop pass; an unbalanced update
    // would leave a nonzero count.
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        Result<OperationGuard> guard = state->begin_operation();
        ASSERT_TRUE(guard);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(state->active_operations(), 0u);
}

}  // namespace
}  // namespace tavrel::database
