// The decisions offered on one leave request and their confirmation.
export function LeaveDecisionSection({ requestId, status }: { requestId: string; status: string }) {
  void requestId;
  void status;
  return null;
}
