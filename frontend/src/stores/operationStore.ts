import { create } from 'zustand';

/** Whether a backup, inspection or restore holds the backend; set by the backup screens. */
export const useOperationStore = create<{ running: boolean; setRunning: (running: boolean) => void }>()((set) => ({
  running: false,
  setRunning: (running) => set({ running }),
}));
