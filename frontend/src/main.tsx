// Start-up order: the legacy session entry is purged first (its module is evaluated
// before any other), then the stores are created (the preferences read their entry at
// once) and applied, so the first screen is already drawn in the stored theme, language
// and direction.
import './app/startupPurge';
import './stores/authStore';
import './stores/preferencesStore';
import { createRoot } from 'react-dom/client';
import './index.css';
import { applyPreferences } from './app/applyPreferences';
import { App } from './app/createApp';

applyPreferences();

const container = document.getElementById('root');
if (!container) throw new Error('Missing #root element');
createRoot(container).render(<App />);
