// Exports from the reports screen: a CSV then a PDF of the open report, the export panel, opening
// the file (recorded by the window's test seam), saving a copy through the save dialog and
// cancelling it, a second press while an export runs, the row limit, and the panel in Arabic.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { freshFolders, removeFolders, eventually, leftoverProcesses, sql } from './harness.mjs';
import {
  ADMIN, clickNamed, dialogAnswers, saveScreenshot, setPreferences, setUpInstallation, signIn, text, waitForLayout, waitForText,
  withApp,
} from './interface_support.mjs';
import { By } from './interface_webdriver.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

// One employee with `days` days of attendance from 2025-01-01 on.
function seedDays(folders, days) {
  sql(
    folders,
    `INSERT OR IGNORE INTO employees(id,matricule,first_name,last_name,first_name_ar,last_name_ar,hire_date)
       VALUES('emp-1','EMP-00001','Sara','Alaoui','سارة','العلوي','2024-01-15');
     WITH RECURSIVE d(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM d WHERE i<${days - 1})
     INSERT INTO attendance_daily_summaries(id,employee_id,date_key,expected_minutes,worked_minutes,late_minutes,status)
       SELECT printf('sum-%05d',i),'emp-1',date('2025-01-01', printf('+%d days', i % 3000)),480,510,
              CASE WHEN i%5=0 THEN 20 ELSE 0 END, 'PRESENT' FROM d WHERE i < ${days};`,
  );
}

function openedPaths(file) {
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').filter((line) => line !== '') : [];
}

test('report exports: CSV and PDF, open, save and cancel, one action at a time, the row limit, Arabic', async () => {
  const folders = freshFolders();
  try {
    await setUpInstallation(folders);
    seedDays(folders, 3);
    const dialogs = dialogAnswers(folders);
    const opened = path.join(folders.root, 'opened.txt');
    const outside = path.join(folders.root, 'copies');
    fs.mkdirSync(outside, { recursive: true });
    await withApp(
      folders,
      async (driver) => {
        const fr = (key, values) => text('fr', key, values);
        await signIn(driver, ADMIN.username, ADMIN.password);
        await waitForLayout(driver);
        await driver.get(`${await driver.executeScript('return location.origin;')}/reports?report=daily_attendance&dateFrom=2025-01-01&dateTo=2025-12-31`);
        await waitForText(driver, fr('reports.export.csv'));

        // CSV: the panel, then open and save.
        await clickNamed(driver, fr('reports.export.csv'));
        await waitForText(driver, fr('reports.exported', { count: 3 }));
        await clickNamed(driver, fr('reports.open'));
        const paths = await eventually(() => (openedPaths(opened).length === 1 ? openedPaths(opened) : null), {
          what: 'the opened file',
        });
        assert.match(paths[0], /\/reports\/daily_attendance-\d{4}-\d{2}-\d{2}-[0-9a-f-]{36}\.csv$/);
        dialogs.queue([path.join(outside, 'copie.CSV')]);
        await clickNamed(driver, fr('reports.save'));
        await waitForText(driver, fr('reports.saved'));
        assert.deepEqual(fs.readFileSync(path.join(outside, 'copie.CSV')), fs.readFileSync(paths[0]));
        dialogs.queue([null]);
        await clickNamed(driver, fr('reports.save'));
        await waitForText(driver, fr('reports.cancelled'));
        await driver.executeScript(
          `document.querySelector('[data-testid="report-export-panel"]').scrollIntoView({ block: 'center' });`,
        );
        await saveScreenshot(driver, 'report-export-csv-fr');

        // PDF: its own open button and the print help; a second press while it runs starts nothing.
        const before = Number(sql(folders, 'SELECT COUNT(*) FROM report_exports'));
        await driver.executeScript(
          `const [name] = arguments;
           const button = Array.from(document.querySelectorAll('button')).find((b) => b.textContent.trim() === name);
           button.click(); button.click();`,
          fr('reports.export.pdf'),
        );
        await waitForText(driver, fr('reports.openPrint'));
        await waitForText(driver, fr('reports.printHelp'));
        assert.equal(Number(sql(folders, 'SELECT COUNT(*) FROM report_exports')), before + 1);
        await clickNamed(driver, fr('reports.openPrint'));
        await eventually(() => openedPaths(opened).length === 2, { what: 'the opened PDF' });
        assert.match(openedPaths(opened)[1], /\.pdf$/);
        await saveScreenshot(driver, 'report-export-pdf-fr');

        // More than 10,000 rows: the limit's text above the results, the last export kept.
        sql(folders, `WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM e WHERE i<29)
          INSERT INTO employees(id,matricule,first_name,last_name) SELECT printf('bulk-%02d',i),printf('B-%02d',i),'A','B' FROM e;
          WITH RECURSIVE d(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM d WHERE i<364)
          INSERT INTO attendance_daily_summaries(id,employee_id,date_key,expected_minutes,worked_minutes,late_minutes,status)
            SELECT 'b-' || e.id || '-' || d.i, e.id, date('2025-01-01', printf('+%d days', d.i)), 480, 480, 0, 'PRESENT'
            FROM d CROSS JOIN (SELECT id FROM employees WHERE id LIKE 'bulk-%') e;`);
        await clickNamed(driver, fr('reports.export.csv'));
        await waitForText(driver, fr('reports.errors.EXPORT_LIMIT'));
        await waitForText(driver, fr('reports.openPrint'));
        await saveScreenshot(driver, 'report-export-limit-fr');

        // The same panel in Arabic.
        sql(folders, "DELETE FROM attendance_daily_summaries WHERE id LIKE 'b-%'");
        const ar = (key, values) => text('ar', key, values);
        await setPreferences(driver, JSON.stringify({ state: { theme: 'light', language: 'ar' }, version: 0 }));
        await eventually(
          async () => driver.executeScript(`return document.documentElement.dir === 'rtl';`),
          { what: 'the Arabic layout' },
        );
        await waitForText(driver, ar('reports.export.pdf'));
        await clickNamed(driver, ar('reports.export.pdf'));
        await waitForText(driver, ar('reports.exported', { count: 3 }));
        await waitForText(driver, ar('reports.openPrint'));
        const panel = await driver.findElement(By.css('[data-testid="report-export-panel"]'));
        assert.ok(await panel.isDisplayed());
        await driver.executeScript('arguments[0].scrollIntoView({ block: "center" });', panel);
        await saveScreenshot(driver, 'report-export-pdf-ar');
      },
      { env: { ...dialogs.env, TAVREL_TEST_OPENED: opened } },
    );
  } finally {
    removeFolders(folders);
  }
});
