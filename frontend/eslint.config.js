// Lint rules for the front end: the JavaScript and TypeScript recommended sets and the React hooks rules.
// `npm run lint` fails on any warning as well as any error.
import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  { ignores: ['dist', 'node_modules'] },
  {
    files: ['**/*.{ts,tsx}'],
    extends: [js.configs.recommended, ...tseslint.configs.recommended, reactHooks.configs.flat.recommended],
    languageOptions: {
      ecmaVersion: 2022,
      globals: { ...globals.browser },
    },
    rules: {
      // A field is left out of an object by destructuring it beside the rest.
      '@typescript-eslint/no-unused-vars': ['error', { ignoreRestSiblings: true }],
      // A missing or needless dependency is an error like any other.
      'react-hooks/exhaustive-deps': 'error',
      // Every page loads its data from an effect that first marks the page as loading, with
      // `useLatestCall` dropping older answers; this rule refuses that pattern as such.
      'react-hooks/set-state-in-effect': 'off',
      // Some values are kept in a ref written during render on purpose, so that a handler
      // running in the same event as a change sees it at once (the unsaved-changes guard,
      // the form dialogs); this rule refuses any ref read or written during render.
      'react-hooks/refs': 'off',
    },
  },
  {
    files: ['vite.config.ts', 'vitest.config.ts'],
    languageOptions: { globals: { ...globals.node } },
  },
);
