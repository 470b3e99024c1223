// The widgets and command wrappers shared by the leave, absence and overtime screens.
export { LeaveStatusBadge, leaveStatusTone } from './LeaveStatusBadge';
export * from './leaveService';
export * from './leaveRules';
export { LeaveEmptyState, LeaveErrorNotice, LeaveField, LeaveLoading, LeavePermissionGate, NotesField, FlagCheckbox } from './LeaveWidgets';
export { LeaveModal, formSnapshot, type LeaveModalProps } from './LeaveModal';
export { LeaveForm, type LeaveFormProps } from './LeaveForm';
export {
  EmployeeSelect,
  LeaveInput,
  LeaveTypeSelect,
  type EmployeeSelectProps,
  type LeaveInputProps,
  type LeaveTypeSelectProps,
} from './LeaveSelects';
