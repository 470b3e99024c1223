import { NotificationProvider } from '../components/NotificationProvider';
import { useFocusKeeper } from '../hooks/useFocusKeeper';
import { BackupOperationOverlay } from '../pages/backup/BackupOperationOverlay';
import { AppBootstrap } from './AppBootstrap';
import { useApplyPreferences } from './applyPreferences';

/** The element of the router's one catch-all route. */
export function RootScreen() {
  useApplyPreferences();
  useFocusKeeper();
  return (
    <NotificationProvider>
      {/* Beside every screen, sign-in and setup included. */}
      <BackupOperationOverlay />
      <AppBootstrap />
    </NotificationProvider>
  );
}
