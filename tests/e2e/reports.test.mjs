// The reports screen as a person meets it: the catalogue by category, a report opened from its
// card with its filters written into the address (kept by a reload), durations in hours and
// minutes, an unknown state, the loading and failed states of the table, the default year of the
// leave balances, an unknown or forbidden report in the address, and the same report in Arabic.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { APP_ORIGIN, freshFolders, removeFolders, eventually, leftoverProcesses, sql } from './harness.mjs';
import {
  ADMIN,
  bodyText,
  clickNamed,
  expectOk,
  openFromSidebar,
  saveScreenshot,
  setControl,
  setUpInstallation,
  signIn,
  signOut,
  text,
  waitForLayout,
  waitForText,
  withApp,
} from './interface_support.mjs';
import { By } from './interface_webdriver.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

const READER = { fullName: 'Nadia Berrada', username: 'nadia', password: 'nadia-mot-de-passe' };

// One employee with twelve days in March 2025 (the 4th late, the 12th in a state no label
// names) and one leave entitlement.
function seedRecords(folders) {
  sql(
    folders,
    `INSERT INTO departments(id,name) VALUES('dep-it','Informatique');
     INSERT INTO employees(id,matricule,first_name,last_name,first_name_ar,last_name_ar,department_id,hire_date)
       VALUES('emp-1','EMP-00001','Sara','Alaoui','سارة','العلوي','dep-it','2024-01-15');
     WITH RECURSIVE d(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM d WHERE i<12)
     INSERT INTO attendance_daily_summaries(id,employee_id,date_key,expected_minutes,worked_minutes,late_minutes,status)
       SELECT printf('sum-%02d',i),'emp-1',printf('2025-03-%02d',i),480,510,CASE WHEN i=4 THEN 20 ELSE 0 END,
              CASE WHEN i=4 THEN 'LATE' WHEN i=12 THEN 'MYSTERY' ELSE 'PRESENT' END FROM d;`,
  );
}

// The visible cell texts of the table, row by row.
function tableRows(driver) {
  return driver.executeScript(
    `return Array.from(document.querySelectorAll('table tbody tr')).map((row) =>
       Array.from(row.cells).map((cell) => cell.innerText.trim()));`,
  );
}

function headings(driver) {
  return driver.executeScript(
    `return Array.from(document.querySelectorAll('table thead th')).map((cell) => cell.innerText.trim());`,
  );
}

// Watches the page for the table's loading state from now on; `seen()` tells whether it showed.
async function watchLoading(driver, language) {
  await driver.executeScript(
    `const label = arguments[0];
     window.__reportLoading = false;
     const check = () => {
       if (document.querySelector('[role="status"][aria-label="' + label + '"]')) window.__reportLoading = true;
     };
     new MutationObserver(check).observe(document.body, { childList: true, subtree: true });
     check();`,
    text(language, 'common.loading'),
  );
  return { seen: () => driver.executeScript('return window.__reportLoading === true;') };
}

function casablancaYear() {
  return new Intl.DateTimeFormat('en', { timeZone: 'Africa/Casablanca', year: 'numeric' }).format(new Date());
}

async function currentUrl(driver) {
  return decodeURIComponent(await driver.getCurrentUrl());
}

test('reports: catalogue, a report filtered through the address, its states, and the same report in Arabic', async () => {
  const folders = freshFolders();
  try {
    await setUpInstallation(folders, async (ipc) => {
      const roleId = await expectOk(
        await ipc.send('mutate_role', {
          input: { operation: 'create', name: 'Consultation', description: '', permissions: ['reports.view', 'employees.view'] },
        }),
        'role',
      );
      await expectOk(await ipc.send('create_user', { input: { ...READER, roleId } }), 'user');
    });
    seedRecords(folders);
    await withApp(folders, async (driver) => {
      const fr = (key, values) => text('fr', key, values);
      await signIn(driver, ADMIN.username, ADMIN.password);
      await waitForLayout(driver);
      await openFromSidebar(driver, fr('navigation.reports'));

      // The catalogue: every category in the order of its first report, "Tous" first.
      await waitForText(driver, fr('reports.title'));
      const categories = await eventually(async () => {
        const labels = await driver.executeScript(
          `const group = document.querySelector('[role="group"][aria-label="${fr('reports.categories')}"]');
           return group ? Array.from(group.querySelectorAll('button')).map((b) => b.innerText.trim()) : null;`,
        );
        return labels;
      }, { what: 'the categories' });
      assert.deepEqual(categories, ['Tous', 'Personnel', 'Pointage & absences', 'Congés']);
      await saveScreenshot(driver, 'reports-catalogue-fr');

      // A card opens its report: back button, 25 rows a page, minutes as hours and minutes.
      // Waited for: on a loaded machine the cards may be drawn after the category buttons.
      const card = await eventually(async () => (await driver.findElements(By.css('button[data-report="daily_attendance"]')))[0], {
        what: 'the daily attendance card',
      });
      await card.click();
      await waitForText(driver, fr('reports.back'));
      assert.match(await currentUrl(driver), /\/reports\?report=daily_attendance$/);
      await eventually(async () => (await tableRows(driver)).length === 12, { what: 'twelve rows' });
      assert.equal(await driver.findElement(By.id('report-page-size')).getAttribute('value'), '25');
      const heads = await headings(driver);
      assert.ok(heads.includes('Travail') && heads.includes('Retard'), `headings: ${heads}`);
      assert.ok(!heads.some((head) => head.includes('(min)')), `no unit in the headings: ${heads}`);
      const rows = await tableRows(driver);
      assert.equal(rows[0][5], '8 h 30');
      assert.equal(rows[3][4], fr('reports.states.LATE'));
      assert.equal(rows[11][4], fr('suite.unknownStatus'));
      await saveScreenshot(driver, 'reports-daily-fr');

      // A change of page size loads a new page: the table shows its loading state meanwhile.
      const loading = await watchLoading(driver, 'fr');
      await setControl(driver, '#report-page-size', '10');
      await eventually(async () => (await tableRows(driver)).length === 10, { what: 'ten rows' });
      assert.equal(await loading.seen(), true);

      // Applying writes the filters into the address; a reload keeps the same view.
      await setControl(driver, '#report-filter-status', 'LATE');
      await clickNamed(driver, fr('reports.apply'));
      await eventually(async () => (await currentUrl(driver)).endsWith('report=daily_attendance&status=LATE'), {
        what: 'the status in the address',
      });
      await eventually(async () => (await tableRows(driver)).length === 1, { what: 'the late day' });
      await driver.navigate().refresh();
      await eventually(async () => (await tableRows(driver)).length === 1, { what: 'the late day after a reload' });
      await waitForText(driver, `${fr('reports.filters.status')}: ${fr('reports.states.LATE')}`);
      assert.equal(await driver.findElement(By.id('report-filter-status')).getAttribute('value'), 'LATE');

      // The leave balances run for this year, listed among the applied filters.
      await driver.get(`${APP_ORIGIN}/reports?report=leave_balances`);
      await waitForText(driver, fr('workflow.appliedFilters'));
      await waitForText(driver, `${fr('reports.filters.year')}: ${casablancaYear()}`);

      // A date filter alone is refused by the backend: the table says so and offers a retry.
      await driver.get(`${APP_ORIGIN}/reports?report=daily_attendance&dateFrom=2025-03-01`);
      await waitForText(driver, fr('reports.errors.VALIDATION'));
      await waitForText(driver, fr('ux.retry'));
      await saveScreenshot(driver, 'reports-validation-fr');

      // An unknown report in the address: the catalogue, then the notice.
      await driver.get(`${APP_ORIGIN}/reports?report=nope`);
      await waitForText(driver, fr('reports.errors.UNKNOWN_REPORT'));
      assert.ok((await bodyText(driver)).includes('Pointage & absences'));

      // Arabic: the open report is rebuilt at page 1, right to left.
      await driver.get(`${APP_ORIGIN}/reports?report=daily_attendance`);
      await eventually(async () => (await tableRows(driver)).length === 12, { what: 'twelve rows again' });
      await setControl(driver, '#report-page-size', '10');
      await eventually(async () => (await tableRows(driver)).length === 10, { what: 'ten rows again' });
      await clickNamed(driver, fr('pagination.next'));
      await eventually(async () => (await tableRows(driver)).length === 2, { what: 'the second page' });
      await (await driver.findElement(By.css(`header button[title="${fr('topbar.language')}"]`))).click();
      await clickNamed(driver, `🇲🇦 ${fr('common.languageArabic')}`, '[role="menuitemradio"], [role="menuitem"]');
      await eventually(
        async () => driver.executeScript(`return document.documentElement.dir === 'rtl' && document.documentElement.lang === 'ar';`),
        { what: 'the Arabic layout' },
      );
      await waitForText(driver, text('ar', 'reports.back'));
      await eventually(async () => (await tableRows(driver)).length === 12, { what: 'page 1 of 25 rows in Arabic' });
      assert.equal(await driver.findElement(By.id('report-page-size')).getAttribute('value'), '25');
      const arabicRows = await tableRows(driver);
      assert.equal(arabicRows[0][1], 'العلوي سارة');
      assert.equal(arabicRows[0][5], '8 س 30 د');
      await saveScreenshot(driver, 'reports-daily-ar');
      await (await driver.findElement(By.css(`header button[title="${text('ar', 'topbar.language')}"]`))).click();
      await clickNamed(driver, `🇫🇷 ${text('ar', 'common.languageFrench')}`, '[role="menuitemradio"], [role="menuitem"]');
      await waitForText(driver, fr('reports.back'));

      // A report the user may not open, named in the address.
      await signOut(driver);
      await signIn(driver, READER.username, READER.password);
      await waitForLayout(driver);
      await driver.get(`${APP_ORIGIN}/reports?report=absences`);
      await waitForText(driver, fr('reports.errors.UNKNOWN_REPORT'));
      const cards = await driver.findElements(By.css('button[data-report]'));
      assert.equal(cards.length, 3);
    });
  } finally {
    removeFolders(folders);
  }
});
