// The import wizard as a person meets it, from the departments page and from the employee list,
// in French and in Arabic: a cancelled open dialog, a workbook (no delimiter list), a CSV that is
// not UTF-8, a file with a bad date (its line shown, no way forward, the error report saved), a
// good file imported to the end (toast, list reloaded), and a wizard closed half-way (its stage
// cancelled). The native dialogs answer from a queue.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { ROOT, eventually, freshFolders, invokeInPage, leftoverProcesses, removeFolders } from './harness.mjs';
import {
  ADMIN, bodyText, clickNamed, dialogAnswers, openFromSidebar, saveScreenshot, setPreferences, setUpInstallation,
  signIn, text, waitForLayout, waitForText, withApp,
} from './interface_support.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

const WORKBOOK = path.join(ROOT, 'fuzz', 'corpus', 'import_xlsx', 'plain.xlsx');

// The files of one run, written under the test's own folder (outside the data directory).
function writeFiles(folders) {
  const folder = path.join(folders.root, 'files');
  fs.mkdirSync(folder, { recursive: true });
  const file = (name, bytes) => {
    const full = path.join(folder, name);
    fs.writeFileSync(full, bytes);
    return full;
  };
  return {
    folder,
    latin1: file('latin1.csv', Buffer.from([0x6e, 0x61, 0x6d, 0x65, 0x0a, 0x43, 0x61, 0x66, 0xe9, 0x0a])),
    badDate: file('bad-date.csv', 'matricule;first_name;last_name;hire_date\nB-1;Nadia;Berrada;2024-02-30\n'),
    employees: file('employees.csv', 'matricule;first_name;last_name;hire_date\nI-1;Imane;Tazi;15/01/2024\nI-2;Omar;Kabbaj;2024-03-01\n'),
    departments: file('departments.csv', 'name;description\nAchats;Quai 2\nQualité;\n'),
  };
}

function wizard(driver) {
  return driver.executeScript(
    `const dialog = document.querySelector('[role="dialog"]');
     if (!dialog) return null;
     return {
       text: dialog.innerText,
       step: dialog.querySelector('[aria-current="step"]')?.innerText ?? null,
       alert: dialog.querySelector('[role="alert"]')?.innerText ?? null,
       selects: Array.from(dialog.querySelectorAll('select')).map((select) => select.labels?.[0]?.innerText ?? ''),
     };`,
  );
}

async function waitForStep(driver, language, index, key) {
  const expected = `${index + 1}. ${text(language, `dataImport.steps.${key}`)}`;
  return eventually(async () => {
    const state = await wizard(driver);
    return state && state.step === expected && !state.text.includes(text(language, 'dataImport.progress.reading')) ? state : false;
  }, { timeoutMs: 60_000, what: `the step ${expected}` });
}

async function waitForAlert(driver, message) {
  return eventually(async () => (await wizard(driver))?.alert === message, { timeoutMs: 60_000, what: `the alert ${message}` });
}

async function buttonState(driver, name) {
  return driver.executeScript(
    `const button = Array.from(document.querySelectorAll('[role="dialog"] button')).find((b) => b.innerText.trim() === arguments[0]);
     return button ? { disabled: button.disabled } : null;`,
    name,
  );
}

// Presses a wizard button once it is enabled: while the wizard is busy (an error report still being
// saved, a step still loading) its buttons are disabled and a click does nothing.
function pressWhenEnabled(driver, name) {
  return clickNamed(driver, name, '[role="dialog"] button', 60_000);
}

// The page's import button shows once the permissions are loaded.
async function openWizard(driver, name) {
  await eventually(async () => {
    try {
      await clickNamed(driver, name);
      return true;
    } catch {
      return false;
    }
  }, { timeoutMs: 20_000, what: `the button ${name}` });
}

// One pass through the wizard of one page.
async function importFlow(driver, language, entity, files, dialogs, userId) {
  const t = (key, values) => text(language, key, values);
  const page = entity === 'employees' ? 'employees' : 'departments';
  await openFromSidebar(driver, t(`navigation.${page}`));
  await waitForText(driver, t(`${page}.title`));
  await openWizard(driver, t('dataImport.import'));
  await waitForText(driver, t(`dataImport.title.${entity}`));

  // A cancelled open dialog: still on the first step, no error.
  dialogs.queue([null]);
  await clickNamed(driver, t('dataImport.select'));
  await eventually(async () => !(await buttonState(driver, t('dataImport.select')))?.disabled, { what: 'the wizard idle' });
  let state = await waitForStep(driver, language, 0, 'file');
  assert.equal(state.alert, null);

  // A workbook offers its sheets but no delimiter.
  dialogs.queue([WORKBOOK]);
  await clickNamed(driver, t('dataImport.select'));
  state = await waitForStep(driver, language, 1, 'configuration');
  assert.ok(state.selects.some((label) => label.includes(t('dataImport.sheet'))), JSON.stringify(state.selects));
  assert.ok(!state.text.includes(t('dataImport.delimiter')), state.text);
  await saveScreenshot(driver, `import-${entity}-workbook-${language}`);
  await pressWhenEnabled(driver, t('dataImport.back'));
  await waitForStep(driver, language, 0, 'file');

  // A CSV that is not UTF-8 is refused when it is chosen.
  dialogs.queue([files.latin1]);
  await clickNamed(driver, t('dataImport.select'));
  await waitForAlert(driver, t('dataImport.errors.IMPORT_ENCODING'));
  await saveScreenshot(driver, `import-${entity}-encoding-${language}`);

  if (entity === 'employees') {
    // A bad date: its line shown, no way forward, and the error report saved through the dialog.
    dialogs.queue([files.badDate]);
    await clickNamed(driver, t('dataImport.select'));
    await waitForStep(driver, language, 1, 'configuration');
    await clickNamed(driver, t('dataImport.next'));
    await waitForStep(driver, language, 2, 'mapping');
    await clickNamed(driver, t('dataImport.validate'));
    state = await waitForStep(driver, language, 3, 'preview');
    const issue = `${t('dataImport.row')} 2 · ${t('dataImport.fields.hire_date')}: ${t('dataImport.validation.date')}`;
    await eventually(async () => (await wizard(driver)).text.includes(issue), { what: issue });
    assert.equal((await buttonState(driver, t('dataImport.next'))).disabled, true);
    await saveScreenshot(driver, `import-${entity}-bad-date-${language}`);
    const report = path.join(files.folder, `errors-${language}.csv`);
    dialogs.queue([report]);
    await clickNamed(driver, t('dataImport.exportErrors'));
    await eventually(() => fs.existsSync(report), { what: 'the saved error report' });
    assert.equal(fs.readFileSync(report, 'utf8'), 'row,field,error\n2,hire_date,date\n');
  }

  // A good file, to the end.
  dialogs.queue([entity === 'employees' ? files.employees : files.departments]);
  if (entity === 'employees') {
    // Back to the first step from the preview, one step at a time (a click on a busy wizard's
    // disabled button does nothing), then a new selection.
    await pressWhenEnabled(driver, t('dataImport.back'));
    await waitForStep(driver, language, 2, 'mapping');
    await pressWhenEnabled(driver, t('dataImport.back'));
    await waitForStep(driver, language, 1, 'configuration');
    await pressWhenEnabled(driver, t('dataImport.back'));
    await waitForStep(driver, language, 0, 'file');
  }
  await clickNamed(driver, t('dataImport.select'));
  await waitForStep(driver, language, 1, 'configuration');
  await clickNamed(driver, t('dataImport.next'));
  await waitForStep(driver, language, 2, 'mapping');
  await saveScreenshot(driver, `import-${entity}-mapping-${language}`);
  await clickNamed(driver, t('dataImport.validate'));
  await waitForStep(driver, language, 3, 'preview');
  await clickNamed(driver, t('dataImport.next'));
  await waitForStep(driver, language, 4, 'commit');
  await clickNamed(driver, t('dataImport.start'));
  await waitForStep(driver, language, 5, 'result');
  await waitForText(driver, t('dataImport.done'));
  await saveScreenshot(driver, `import-${entity}-done-${language}`);
  const summary = t('dataImport.summary', { total: 2, created: 2, updated: 0, skipped: 0, failed: 0 });
  const closeButtons = await driver.executeScript(
    `return Array.from(document.querySelectorAll('[role="dialog"] button')).filter((b) => b.innerText.trim() === arguments[0]).length;`,
    t('common.close'),
  );
  assert.equal(closeButtons, 1);
  await clickNamed(driver, t('common.close'), '[role="dialog"] button');
  await eventually(async () => (await wizard(driver)) === null, { what: 'the wizard closed' });
  await waitForText(driver, summary);
  const imported = entity === 'employees' ? ['Imane', 'Omar'] : ['Achats', 'Qualité'];
  await eventually(async () => {
    const now = await bodyText(driver);
    return imported.every((name) => now.includes(name));
  }, { what: `the reloaded list with ${imported.join(', ')}` });
  await saveScreenshot(driver, `import-${entity}-list-${language}`);

  // Closing half-way cancels the stage: its token then answers IMPORT_EXPIRED.
  await openWizard(driver, t('dataImport.import'));
  dialogs.queue([entity === 'employees' ? files.employees : files.departments]);
  await clickNamed(driver, t('dataImport.select'));
  await waitForStep(driver, language, 1, 'configuration');
  const token = await heldToken(driver);
  assert.match(token ?? '', /^[0-9a-f-]{36}$/);
  await clickNamed(driver, t('common.cancel'), '[role="dialog"] button');
  await eventually(async () => (await wizard(driver)) === null, { what: 'the wizard closed half-way' });
  await eventually(async () => {
    const answer = await invokeInPage(driver, 'configure_import', { userId, token, sheet: 'CSV', delimiter: ';' });
    return answer.ok === false && answer.error === 'IMPORT_EXPIRED';
  }, { what: 'the cancelled stage expired' });
  // The same call on a live stage reads it, so the answer above is the cancellation's doing.
  dialogs.queue([files.departments]);
  const live = await invokeInPage(driver, 'select_import_file', { userId, entity: 'departments' });
  assert.equal(live.ok, true, JSON.stringify(live));
  const read = await invokeInPage(driver, 'configure_import', { userId, token: live.value.token, sheet: 'CSV', delimiter: ';' });
  assert.equal(read.ok, true, JSON.stringify(read));
  await invokeInPage(driver, 'cancel_import', { userId, token: live.value.token });
}

// The token the open wizard holds: a ref of one of the dialog's components whose value is a UUID.
function heldToken(driver) {
  return driver.executeScript(
    `const dialog = document.querySelector('[role="dialog"]');
     const key = Object.keys(dialog).find((name) => name.startsWith('__reactFiber$'));
     for (let fiber = dialog[key]; fiber; fiber = fiber.return) {
       for (let hook = fiber.memoizedState; hook && typeof hook === 'object' && 'next' in hook; hook = hook.next) {
         const value = hook.memoizedState;
         if (value && typeof value === 'object' && typeof value.current === 'string' &&
             /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}$/.test(value.current)) return value.current;
       }
     }
     return null;`,
  );
}

for (const language of ['fr', 'ar']) {
  test(`import wizard in ${language === 'fr' ? 'French' : 'Arabic'}: departments and employees`, async () => {
    const folders = freshFolders();
    try {
      const { seeded: userId } = await setUpInstallation(folders, async (ipc) => {
        const login = await ipc.send('login', { username: ADMIN.username, password: ADMIN.password, rememberMe: false });
        return login.ok.user.id;
      });
      const files = writeFiles(folders);
      const dialogs = dialogAnswers(folders);
      await withApp(
        folders,
        async (driver) => {
          if (language === 'ar') await setPreferences(driver, JSON.stringify({ state: { language: 'ar' }, version: 0 }));
          await signIn(driver, ADMIN.username, ADMIN.password, language);
          await waitForLayout(driver);
          await importFlow(driver, language, 'departments', files, dialogs, userId);
          await importFlow(driver, language, 'employees', files, dialogs, userId);

        },
        { env: dialogs.env },
      );
    } finally {
      removeFolders(folders);
    }
  });
}
