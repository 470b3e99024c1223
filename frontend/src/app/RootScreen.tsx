import { NotificationProvider } from '../components/NotificationProvider';
import { AppBootstrap } from './AppBootstrap';
import { useApplyPreferences } from './applyPreferences';

/** The element of the router's one catch-all route. */
export function RootScreen() {
  useApplyPreferences();
  return (
    <NotificationProvider>
      {/* The backup operation overlay is drawn here, before the bootstrap, once it exists. */}
      <AppBootstrap />
    </NotificationProvider>
  );
}
