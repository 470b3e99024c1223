// Start-up as the user meets it: the one-time purge of the web view's legacy local storage, the
// refusal of a link in its path, and website data that survives a restart.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  APP_ORIGIN, startApp, freshFolders, removeFolders, runAppDirectly, findAppWindow, eventually, waitForExit,
  leftoverProcesses,
} from './harness.mjs';

const MARKER = 'legacy-auth-local-storage-purged-v1';
const MARKER_TEXT = 'tavrel-local-storage-purge-v1-complete\n';
const REFUSED = 'Legacy storage cleanup refused an unsafe path.';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

function legacyStorage(folders) {
  return path.join(folders.localData, 'EBWebView', 'Default', 'Local Storage');
}

test('a wrong or missing marker purges the legacy local storage and writes the marker', async () => {
  const cases = [
    { name: 'no marker', marker: null },
    { name: 'marker without its line feed', marker: MARKER_TEXT.slice(0, -1) },
    { name: 'marker with other content', marker: 'x'.repeat(39) },
  ];
  for (const c of cases) {
    const folders = freshFolders();
    try {
      const storage = legacyStorage(folders);
      fs.mkdirSync(path.join(storage, 'leveldb'), { recursive: true });
      fs.writeFileSync(path.join(storage, 'leveldb', '000003.log'), 'token=secret');
      if (c.marker !== null) fs.writeFileSync(path.join(folders.localData, MARKER), c.marker);

      const run = await runAppDirectly({ folders, until: () => findAppWindow() !== null, timeoutMs: 30_000 });
      assert.equal(run.status === 101, false, `${c.name}: ${run.stderr}`);
      assert.equal(fs.existsSync(storage), false, c.name);
      const marker = fs.readFileSync(path.join(folders.localData, MARKER));
      assert.equal(marker.length, 39, c.name);
      assert.equal(marker.toString('utf8'), MARKER_TEXT, c.name);
    } finally {
      removeFolders(folders);
    }
  }
});

test('a symbolic link in the legacy storage path stops the start-up with status 101 and touches nothing', async () => {
  const cases = [
    { name: 'the web view folder is a link', link: (f) => path.join(f.localData, 'EBWebView') },
    { name: 'the profile is a link', link: (f) => path.join(f.localData, 'EBWebView', 'Default') },
    { name: 'local storage is a link', link: (f) => legacyStorage(f) },
  ];
  for (const c of cases) {
    const folders = freshFolders();
    try {
      const target = path.join(folders.root, 'elsewhere');
      fs.mkdirSync(path.join(target, 'Local Storage', 'leveldb'), { recursive: true });
      fs.mkdirSync(path.join(target, 'Default', 'Local Storage'), { recursive: true });
      fs.writeFileSync(path.join(target, 'precious.txt'), 'keep');
      fs.writeFileSync(path.join(target, 'Local Storage', 'leveldb', 'CURRENT'), 'keep');
      const link = c.link(folders);
      fs.mkdirSync(path.dirname(link), { recursive: true });
      fs.symlinkSync(target, link);
      const before = listTree(target);

      const run = await runAppDirectly({ folders, timeoutMs: 30_000 });
      assert.equal(run.timedOut, false, `${c.name}: the application kept running`);
      assert.equal(run.status, 101, c.name);
      const lines = run.stderr.split('\n').filter((line) => line.trim() !== '' && !/^(Gtk|GLib|Gdk)-/.test(line));
      assert.equal(lines.length, 1, `${c.name}: ${run.stderr}`);
      assert.ok(lines[0].endsWith(REFUSED), lines[0]);
      assert.deepEqual(listTree(target), before, c.name);
      assert.equal(fs.lstatSync(link).isSymbolicLink(), true);
      assert.equal(fs.existsSync(path.join(folders.localData, MARKER)), false);
    } finally {
      removeFolders(folders);
    }
  }
});

test('preferences written to local storage survive a restart of the application', async () => {
  const folders = freshFolders();
  try {
    let app = await startApp({ folders });
    try {
      await app.driver.get(`${APP_ORIGIN}/`);
      await app.driver.executeScript(`localStorage.setItem('tavrel-preferences', JSON.stringify({ theme: 'dark', language: 'ar' }));`);
      const pid = app.appPid;
      // Closing the window ends the application.
      await app.driver.close().catch(() => {});
      assert.equal(await waitForExit(pid, 15_000), true, 'the application ended with its window');
    } finally {
      await app.close();
    }
    assert.ok(fs.existsSync(path.join(folders.state, 'com.tavrel.orvanta', 'webkit')),
      'website data lives under the local application-data folder');

    app = await startApp({ folders });
    try {
      await app.driver.get(`${APP_ORIGIN}/`);
      const stored = await app.driver.executeScript(`return localStorage.getItem('tavrel-preferences');`);
      assert.deepEqual(JSON.parse(stored), { theme: 'dark', language: 'ar' });
    } finally {
      await app.close();
    }
  } finally {
    removeFolders(folders);
  }
});

function listTree(root) {
  const entries = [];
  const walk = (dir) => {
    for (const name of fs.readdirSync(dir).sort()) {
      const full = path.join(dir, name);
      const stat = fs.lstatSync(full);
      entries.push(`${path.relative(root, full)}:${stat.isDirectory() ? 'dir' : fs.readFileSync(full, 'utf8')}`);
      if (stat.isDirectory()) walk(full);
    }
  };
  walk(root);
  return entries;
}
