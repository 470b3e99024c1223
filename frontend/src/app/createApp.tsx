import { StrictMode } from 'react';
import { createBrowserRouter, createMemoryRouter, RouterProvider } from 'react-router';
import { I18nextProvider } from 'react-i18next';
import { AppErrorBoundary } from '../components/AppErrorBoundary';
import { RootScreen } from './RootScreen';
import { i18n } from './i18n';

// The router would catch a failure of a routed page with a screen of its own; the boundary inside
// the route takes it first, so every failure shows the application's error screen.
const routes = [
  {
    path: '*',
    element: (
      <AppErrorBoundary>
        <RootScreen />
      </AppErrorBoundary>
    ),
  },
];

/** The whole interface: error boundary outermost, then the router whose one route is the root screen. */
export function App({ initialPath }: { initialPath?: string }) {
  const router =
    initialPath === undefined ? createBrowserRouter(routes) : createMemoryRouter(routes, { initialEntries: [initialPath] });
  return (
    <StrictMode>
      <AppErrorBoundary>
        <I18nextProvider i18n={i18n}>
          <RouterProvider router={router} />
        </I18nextProvider>
      </AppErrorBoundary>
    </StrictMode>
  );
}
