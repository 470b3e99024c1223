import { NotificationProvider } from '../components/NotificationProvider';
import { useFocusKeeper } from '../hooks/useFocusKeeper';
import { BackupOperationOverlay } from '../pages/backup/BackupOperationOverlay';
import { AppBootstrap } from './AppBootstrap';
import { useEffect } from 'react';
import { useApplyPreferences } from './applyPreferences';
import { installFieldValidityTexts } from '../lib/fieldValidity';
import { i18n } from './i18n';

/** The element of the router's one catch-all route. */
export function RootScreen() {
  useApplyPreferences();
  useEffect(() => installFieldValidityTexts(i18n), []);
  useFocusKeeper();
  return (
    <NotificationProvider>
      {/* Beside every screen, sign-in and setup included. */}
      <BackupOperationOverlay />
      <AppBootstrap />
    </NotificationProvider>
  );
}
