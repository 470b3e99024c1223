// Theme and language, kept in the web view's local storage as
// {"state":{"theme":…,"language":…},"version":0}. An entry of another version, or text
// that is no JSON, is ignored (the defaults stay and the entry is left as it is); a
// storage that cannot be opened leaves the store working in memory.
import { create } from 'zustand';
import { createJSONStorage, persist, type StateStorage } from 'zustand/middleware';

export const PREFERENCES_KEY = 'tavrel-orvanta-preferences';

export type Theme = 'system' | 'light' | 'dark';
export type Language = 'fr' | 'ar';

export interface PreferencesState {
  theme: Theme;
  language: Language;
  setTheme: (theme: Theme) => void;
  setLanguage: (language: Language) => void;
}

const memory = new Map<string, string>();
const memoryStorage: StateStorage = {
  getItem: (name) => memory.get(name) ?? null,
  setItem: (name, value) => void memory.set(name, value),
  removeItem: (name) => void memory.delete(name),
};

/** Local storage, or an in-memory stand-in when it cannot be opened. */
function safeLocalStorage(): StateStorage {
  try {
    const storage = window.localStorage;
    if (!storage) return memoryStorage;
    return {
      getItem: (name) => {
        try {
          return storage.getItem(name);
        } catch {
          return memoryStorage.getItem(name);
        }
      },
      setItem: (name, value) => {
        try {
          storage.setItem(name, value);
        } catch {
          memoryStorage.setItem(name, value);
        }
      },
      removeItem: (name) => {
        try {
          storage.removeItem(name);
        } catch {
          memoryStorage.removeItem(name);
        }
      },
    };
  } catch {
    return memoryStorage;
  }
}

/** JSON storage whose unreadable text reads as "no entry" instead of failing. */
function tolerantJsonStorage() {
  const base = createJSONStorage<Pick<PreferencesState, 'theme' | 'language'>>(safeLocalStorage);
  if (!base) return undefined;
  return {
    ...base,
    getItem: (name: string) => {
      try {
        const entry = base.getItem(name);
        // Only this version's entries are read; another version is left alone, unread.
        if (entry && typeof entry === 'object' && 'version' in entry && entry.version === 0) return entry;
        return null;
      } catch {
        return null;
      }
    },
  };
}

export const usePreferencesStore = create<PreferencesState>()(
  persist(
    (set) => ({
      theme: 'system',
      language: 'fr',
      setTheme: (theme) => set({ theme }),
      setLanguage: (language) => set({ language }),
    }),
    {
      name: PREFERENCES_KEY,
      version: 0,
      storage: tolerantJsonStorage(),
      partialize: (state) => ({ theme: state.theme, language: state.language }),
      // Field by field over the defaults; stored values are taken as they are.
      merge: (persisted, current) => ({ ...current, ...((persisted ?? {}) as object) }),
    },
  ),
);
