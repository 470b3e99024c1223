// The widgets and command wrappers shared by the leave, absence and overtime screens.
export { LeaveStatusBadge, leaveStatusTone } from './LeaveStatusBadge';
