// The leave page's counters and upcoming approved leave.
export function LeaveOverview() {
  return null;
}
