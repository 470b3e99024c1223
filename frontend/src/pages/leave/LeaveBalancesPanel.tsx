// Balances and yearly entitlements, for every employee or the given one.
export function LeaveBalancesPanel({ employeeId }: { employeeId?: string }) {
  void employeeId;
  return null;
}
