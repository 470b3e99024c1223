import { createContext, useContext } from 'react';

/** What a `LeaveForm` tells the `LeaveModal` around it. */
export interface LeaveModalLink {
  /** The form started or finished a submission. */
  setBusy: (busy: boolean) => void;
  /** The form's values were saved: they become the modal's saved state. */
  markSaved: () => void;
  /** A form was shown: its values are the modal's saved state. */
  formShown: () => void;
}

export const LeaveModalContext = createContext<LeaveModalLink | null>(null);

export function useLeaveModalLink(): LeaveModalLink | null {
  return useContext(LeaveModalContext);
}
