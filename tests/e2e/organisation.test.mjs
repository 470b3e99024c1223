// The organisation screens as a person meets them: departments and positions (create, edit,
// filter, archive, restore, with their notices and empty states) in French and in Arabic, the
// company form with a logo chosen through the open dialog, and the settings page switching
// language and theme together.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { freshFolders, removeFolders, eventually, leftoverProcesses } from './harness.mjs';
import {
  ADMIN,
  bodyText,
  clickNamed,
  dialogAnswers,
  saveScreenshot,
  setControl,
  setUpInstallation,
  signIn,
  text,
  waitForLayout,
  waitForText,
  withApp,
} from './interface_support.mjs';
import { By } from './interface_webdriver.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

// Starts the window on an installed folder with the dialog answers file, and signs in.
async function withSignedInApp(folders, body) {
  const dialogs = dialogAnswers(folders);
  await withApp(folders, async (driver) => {
    await signIn(driver, ADMIN.username, ADMIN.password);
    await waitForLayout(driver);
    await body(driver, dialogs.queue);
  }, { env: dialogs.env });
}

async function goTo(driver, language, navigationKey) {
  const title = text(language, `navigation.${navigationKey}`);
  await eventually(async () => {
    const links = await driver.findElements(By.css(`#primary-navigation a[title="${title}"]`));
    if (links.length === 0) return false;
    await links[0].click();
    return true;
  }, { what: `the sidebar link ${title}` });
}

// The first cell texts of the shown table rows.
function rowLabels(driver) {
  return driver.executeScript(
    `return Array.from(document.querySelectorAll('table tbody tr')).map((row) => row.cells[0].innerText.trim());`,
  );
}

async function waitForRows(driver, expected) {
  await eventually(async () => JSON.stringify((await rowLabels(driver)).sort()) === JSON.stringify([...expected].sort()), {
    what: `the rows ${JSON.stringify(expected)}`,
  });
}

// Fills and submits the create/edit dialog of a catalogue.
async function fillDialog(driver, language, { label, description, department }, submitKey) {
  await eventually(async () => (await driver.findElements(By.css('[role="dialog"] form input'))).length === 1, {
    what: 'the form dialog',
  });
  const input = await driver.findElement(By.css('[role="dialog"] form input'));
  await input.clear();
  await input.sendKeys(label);
  if (description !== undefined) await setControl(driver, '[role="dialog"] form textarea', description);
  if (department !== undefined) await setControl(driver, '[role="dialog"] form select', department);
  await clickNamed(driver, text(language, submitKey), '[role="dialog"] button');
}

// Clicks the button named `name` in the table row whose first cell is `label`.
async function clickInRow(driver, label, name) {
  const clicked = await driver.executeScript(
    `const [label, name] = arguments;
     const row = Array.from(document.querySelectorAll('table tbody tr')).find((r) => r.cells[0].innerText.trim() === label);
     const button = row && Array.from(row.querySelectorAll('button')).find((b) => b.textContent.trim() === name);
     if (!button) return false;
     button.click();
     return true;`,
    label,
    name,
  );
  if (!clicked) throw new Error(`No "${name}" in the row ${label}`);
}

async function rowAction(driver, language, kind, label, actionKey) {
  await clickNamed(driver, text(language, 'ux.rowActions', { name: label }));
  await eventually(async () => (await driver.findElements(By.css('[role="menuitem"]'))).length > 0, { what: 'the row menu' });
  await clickNamed(driver, text(language, actionKey), '[role="menuitem"]');
  const type = actionKey === 'common.archive' ? 'Archive' : 'Restore';
  await waitForText(driver, text(language, `${kind}.confirm${type}Title`));
  await clickNamed(driver, text(language, actionKey), '[role="dialog"] button');
}

// One catalogue from its empty state: create two entries, edit one, filter by search (and by
// department for positions), archive one, find it under "archived", restore it.
async function catalogueFlow(driver, language, kind, names, departmentId) {
  const t = (key, values) => text(language, key, values);
  await goTo(driver, language, kind);
  await waitForText(driver, t(`${kind}.emptyTitle`));
  await waitForText(driver, t(`${kind}.emptyDesc`));
  await waitForText(driver, t(kind === 'departments' ? 'lists.createFirstDepartment' : 'lists.createFirstPosition'));
  await saveScreenshot(driver, `${kind}-empty-${language}`);

  const [first, firstRenamed, second] = names;
  await clickNamed(driver, t(`${kind}.createButton`));
  await waitForText(driver, t(`${kind}.modalSubtitle`));
  await fillDialog(driver, language, { label: first, description: 'Première', department: departmentId }, 'common.create');
  await waitForText(driver, t(`${kind}.createdSuccess`));
  await waitForRows(driver, [first]);

  await clickNamed(driver, t(`${kind}.createButton`));
  await fillDialog(driver, language, { label: second }, 'common.create');
  await waitForRows(driver, [first, second]);

  await clickInRow(driver, first, t('common.edit'));
  await waitForText(driver, t(`${kind}.editTitle`));
  await fillDialog(driver, language, { label: firstRenamed }, 'common.save');
  await waitForText(driver, t(`${kind}.updatedSuccess`));
  await waitForRows(driver, [firstRenamed, second]);
  await saveScreenshot(driver, `${kind}-list-${language}`);

  // Search: a part of a name keeps only that row; no match shows the no-results state.
  await setControl(driver, 'input[type="search"]', second.slice(0, 4));
  await waitForRows(driver, [second]);
  await setControl(driver, 'input[type="search"]', 'zzz-aucun');
  await waitForText(driver, t('suite.noResultsTitle'));
  await waitForText(driver, t('lists.noResultsBody'));
  await clickNamed(driver, t('common.resetFilters'));
  await waitForRows(driver, [firstRenamed, second]);

  if (kind === 'positions' && departmentId) {
    // The department filter keeps the position attached to it.
    await eventually(
      async () => (await driver.findElements(By.css(`select option[value="${departmentId}"]`))).length > 0,
      { what: 'the department options' },
    );
    await setControl(driver, 'select', departmentId);
    await waitForRows(driver, [firstRenamed]);
    await clickNamed(driver, t('common.resetFilters'));
    await waitForRows(driver, [firstRenamed, second]);
  }

  await rowAction(driver, language, kind, second, 'common.archive');
  await waitForText(driver, t(`${kind}.archivedSuccess`));
  await waitForRows(driver, [firstRenamed]);

  const statusSelect = 'select:has(option[value="archived"])';
  await setControl(driver, statusSelect, 'archived');
  await waitForRows(driver, [second]);
  await rowAction(driver, language, kind, second, 'common.restore');
  await waitForText(driver, t(`${kind}.restoredSuccess`));
  // The archived view is now empty under a filter: the no-results state, not the first-use one.
  await waitForText(driver, t('suite.noResultsTitle'));
  await setControl(driver, statusSelect, 'active');
  await waitForRows(driver, [firstRenamed, second]);
}

async function departmentIdNamed(driver, name) {
  return driver.executeAsyncScript(
    `const [name, done] = arguments;
     window.__TAVREL__.invoke('get_departments_dropdown', {}).then(
       (pairs) => done((pairs.find((pair) => pair[1] === name) || [null])[0]), () => done(null));`,
    name,
  );
}

function rootAttributes(driver) {
  return driver.executeScript(
    `return { dir: document.documentElement.dir, lang: document.documentElement.lang,
              dark: document.documentElement.classList.contains('dark') };`,
  );
}

// The smallest valid PNG: one opaque red pixel.
function writePng(file) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([length, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(1, 0);
  header.writeUInt32BE(1, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // RGB
  fs.writeFileSync(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.from([0, 255, 0, 0]))),
    chunk('IEND', Buffer.alloc(0)),
  ]));
}

test('departments and positions in French: empty states, create, edit, filter, archive and restore with their notices', async () => {
  const folders = freshFolders();
  try {
    await setUpInstallation(folders);
    await withSignedInApp(folders, async (driver) => {
      await catalogueFlow(driver, 'fr', 'departments', ['Informatique', 'Informatique et systèmes', 'Comptabilité']);
      const department = await departmentIdNamed(driver, 'Informatique et systèmes');
      assert.ok(department, 'the renamed department is offered');
      await catalogueFlow(driver, 'fr', 'positions', ['Développeur', 'Développeur confirmé', 'Comptable'], department);
    });
  } finally {
    removeFolders(folders);
  }
});

test('settings switch to Arabic and dark at once; departments and positions then work in Arabic', async () => {
  const folders = freshFolders();
  try {
    await setUpInstallation(folders);
    await withSignedInApp(folders, async (driver) => {
      await goTo(driver, 'fr', 'settings');
      await waitForText(driver, text('fr', 'settings.appearance'));
      await clickNamed(driver, text('fr', 'settings.dark'));
      await clickNamed(driver, `🇲🇦${text('fr', 'common.languageArabic')}`);
      await eventually(async () => {
        const root = await rootAttributes(driver);
        return root.dir === 'rtl' && root.lang === 'ar' && root.dark;
      }, { what: 'Arabic, right to left, dark' });
      await waitForText(driver, text('ar', 'settings.title'));
      await waitForText(driver, text('ar', 'settings.appearance'));
      const pressed = await driver.executeScript(
        `return Array.from(document.querySelectorAll('button[aria-pressed="true"]')).map((b) => b.textContent.trim());`,
      );
      assert.deepEqual(pressed.sort(), [text('ar', 'settings.dark'), `🇲🇦${text('ar', 'common.languageArabic')}`].sort());
      await saveScreenshot(driver, 'settings-ar-dark');

      await catalogueFlow(driver, 'ar', 'departments', ['المعلوميات', 'المعلوميات والأنظمة', 'المحاسبة']);
      const department = await departmentIdNamed(driver, 'المعلوميات والأنظمة');
      assert.ok(department, 'the renamed department is offered');
      await catalogueFlow(driver, 'ar', 'positions', ['مطور', 'مطور متمرس', 'محاسب'], department);

      // Back to French and light from the same page.
      await goTo(driver, 'ar', 'settings');
      await waitForText(driver, text('ar', 'settings.appearance'));
      await clickNamed(driver, text('ar', 'settings.light'));
      await clickNamed(driver, `🇫🇷${text('ar', 'common.languageFrench')}`);
      await eventually(async () => {
        const root = await rootAttributes(driver);
        return root.dir === 'ltr' && root.lang === 'fr' && !root.dark;
      }, { what: 'French, left to right, light' });
      await waitForText(driver, text('fr', 'settings.title'));
    });
  } finally {
    removeFolders(folders);
  }
});

test('the company form saves, checks its required fields, and takes a logo through the open dialog', async () => {
  const folders = freshFolders();
  try {
    await setUpInstallation(folders);
    const logo = path.join(folders.root, 'logo.png');
    writePng(logo);
    await withSignedInApp(folders, async (driver, queueDialogs) => {
      const t = (key) => text('fr', key);
      await goTo(driver, 'fr', 'company');
      await eventually(async () => (await driver.findElements(By.css('input[name="name"]'))).length === 1, {
        what: 'the company form',
      });
      assert.equal(await (await driver.findElement(By.css('input[name="name"]'))).getAttribute('value'), 'Atlas SARL');
      assert.equal(await (await driver.findElement(By.css('[data-testid="loaded-city"]'))).getText(), 'Rabat');

      // An empty required name is refused with the page's own text.
      await setControl(driver, 'input[name="name"]', '');
      await clickNamed(driver, t('company.save'), 'form button[type="submit"]');
      await waitForText(driver, t('setup.required'));
      assert.equal(await (await driver.findElement(By.css('input[name="name"]'))).getAttribute('aria-invalid'), 'true');

      await setControl(driver, 'input[name="name"]', 'Atlas Maroc SARL');
      await setControl(driver, 'input[name="ice"]', '001234567000089');
      await setControl(driver, 'input[name="city"]', 'Casablanca');
      await clickNamed(driver, t('company.save'), 'form button[type="submit"]');
      await waitForText(driver, t('company.saved'));

      // A cancelled dialog changes nothing; a chosen PNG becomes the shown logo.
      queueDialogs([null, logo]);
      await clickNamed(driver, t('company.logoChange'));
      await eventually(async () => (await driver.findElements(By.css('button[disabled]'))).length === 0 &&
        (await bodyText(driver)).includes(t('company.logoChange')), { what: 'the cancelled choice' });
      assert.equal((await driver.findElements(By.css(`img[alt="${t('polish.logo')}"]`))).length, 0);
      await clickNamed(driver, t('company.logoChange'));
      await waitForText(driver, t('company.logoSaved'));
      const source = await eventually(async () => {
        const images = await driver.findElements(By.css(`img[alt="${t('polish.logo')}"]`));
        return images.length === 1 ? images[0].getAttribute('src') : null;
      }, { what: 'the logo image' });
      assert.ok(source.length > 0);
      await saveScreenshot(driver, 'company-fr-logo');

      // The stored values come back after a fresh visit.
      await goTo(driver, 'fr', 'departments');
      await waitForText(driver, t('departments.subtitle'));
      await goTo(driver, 'fr', 'company');
      await eventually(async () => {
        const names = await driver.findElements(By.css('input[name="name"]'));
        return names.length === 1 && (await names[0].getAttribute('value')) === 'Atlas Maroc SARL';
      }, { what: 'the saved name' });
      assert.equal(await (await driver.findElement(By.css('input[name="ice"]'))).getAttribute('value'), '001234567000089');
      assert.equal(await (await driver.findElement(By.css('[data-testid="loaded-city"]'))).getText(), 'Casablanca');
      await eventually(async () => (await driver.findElements(By.css(`img[alt="${t('polish.logo')}"]`))).length === 1, {
        what: 'the stored logo',
      });
    });
  } finally {
    removeFolders(folders);
  }
});
