// The home dashboard as a person meets it, in French and in Arabic: the untouched page showing
// the backend's date and month, a date chosen then cleared, pending leave and an overdue contract
// in the alert centre, a failed section beside the other cards, the quick actions in their order,
// and the page of users who hold no section.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { freshFolders, removeFolders, eventually, leftoverProcesses, sql } from './harness.mjs';
import {
  ADMIN,
  bodyText,
  clickNamed,
  controlValue,
  expectOk,
  saveScreenshot,
  setControl,
  setPreferences,
  setUpInstallation,
  signIn,
  signOut,
  text,
  todayKey,
  waitForLayout,
  waitForText,
  withApp,
} from './interface_support.mjs';
import { By } from './interface_webdriver.mjs';

after(() => {
  assert.deepEqual(leftoverProcesses(), []);
});

const NO_SECTION = { fullName: 'Nadia Berrada', username: 'nadia.b', password: 'premier-mot-de-passe' };
const REPORTS_ONLY = { fullName: 'Karim Tazi', username: 'karim.t', password: 'second-mot-de-passe' };

async function userWithRole(ipc, user, roleName, permissions) {
  const roleId = await expectOk(
    await ipc.send('mutate_role', { input: { operation: 'create', name: roleName, description: '', permissions } }),
    'role',
  );
  await expectOk(
    await ipc.send('create_user', {
      input: { fullName: user.fullName, username: user.username, password: user.password, roleId },
    }),
    'user',
  );
}

// An installation with one employee, one pending leave request and an overdue active contract.
async function install(folders) {
  await setUpInstallation(folders, async (ipc) => {
    await userWithRole(ipc, NO_SECTION, 'Organisation seule', ['departments.view']);
    await userWithRole(ipc, REPORTS_ONLY, 'Rapports seuls', ['reports.view']);
  });
  sql(folders, `
    INSERT INTO departments(id,name) VALUES('d1','Finance');
    INSERT INTO employees(id,matricule,first_name,last_name,department_id,hire_date) VALUES('e1','EMP-00001','Sara','Alaoui','d1','2020-01-01');
    INSERT INTO leave_types(id,code,name_fr,name_ar) VALUES('lt1','CA','Congé annuel','عطلة سنوية');
    INSERT INTO leave_requests(id,employee_id,leave_type_id,start_date,end_date,requested_minutes,status)
      VALUES('l1','e1','lt1','2030-05-01','2030-05-02',480,'PENDING');
    INSERT INTO contracts(id,reference,employee_id,contract_type,start_date,end_date,status)
      VALUES('c1','CTR-1','e1','CDD','2019-01-01','2020-06-30','active');`);
}

// The link texts of a region named `name`.
function regionLinks(driver, name) {
  return driver.executeScript(
    `const heading = Array.from(document.querySelectorAll('section h2')).find((h) => h.textContent.trim() === arguments[0]);
     return heading ? Array.from(heading.closest('section').querySelectorAll('a')).map((a) => a.textContent.trim()) : null;`,
    name,
  );
}

test('dashboard in French: scope, alert centre, a failed section, quick actions and restricted users', async () => {
  const folders = freshFolders();
  try {
    await install(folders);
    const today = todayKey();
    await withApp(folders, async (driver) => {
      await signIn(driver, ADMIN.username, ADMIN.password);
      await waitForLayout(driver);
      await waitForText(driver, 'Congés en attente : 1');
      await waitForText(driver, 'À traiter');
      await waitForText(driver, 'Échu');
      await waitForText(driver, 'Sara Alaoui');
      // The untouched page shows the date and month the backend chose.
      assert.equal(await controlValue(driver, 'input[type="date"]'), today);
      assert.equal(await controlValue(driver, 'details input'), today.slice(0, 7));
      assert.deepEqual(await regionLinks(driver, 'Accès rapides'), [
        'Ajouter un employé', 'Pointage', 'Congés', 'Absences', 'Rapports',
      ]);
      await saveScreenshot(driver, 'dashboard-fr');

      // A date chosen is sent; once cleared, the backend chooses today again.
      await setControl(driver, 'input[type="date"]', '2030-05-01');
      await eventually(async () => (await bodyText(driver)).includes('1 mai 2030'), { what: 'the chosen date in the scope line' });
      await setControl(driver, 'input[type="date"]', '');
      await eventually(async () => (await controlValue(driver, 'input[type="date"]')) === today, { what: 'today again' });
      assert.ok(!(await bodyText(driver)).includes(text('fr', 'analytics.error')));

      // A summary of today that cannot be read fails its section alone.
      sql(folders, `INSERT INTO attendance_daily_summaries(id,employee_id,date_key,status,late_minutes)
                    VALUES('s1','e1','${today}','LATE','x');`);
      await clickNamed(driver, 'Actualiser');
      await waitForText(driver, 'Cette section est indisponible. Vérifiez les filtres ou réessayez.');
      assert.equal((await driver.findElements(By.xpath(`//a[.//span[normalize-space()='Employés actifs']]`))).length, 1);
      assert.equal((await driver.findElements(By.xpath(`//a[.//span[normalize-space()='Présents']]`))).length, 0);
      await saveScreenshot(driver, 'dashboard-fr-failed-section');

      // No section: the restricted card and no quick actions.
      await signOut(driver);
      await signIn(driver, NO_SECTION.username, NO_SECTION.password);
      await waitForLayout(driver);
      await waitForText(driver, 'Aucune section accessible avec vos permissions actuelles.');
      assert.ok(!(await bodyText(driver)).includes('Accès rapides'));
      await saveScreenshot(driver, 'dashboard-fr-restricted');

      // With reports.view, the quick actions hold the reports alone.
      await signOut(driver);
      await signIn(driver, REPORTS_ONLY.username, REPORTS_ONLY.password);
      await waitForLayout(driver);
      await waitForText(driver, 'Aucune section accessible avec vos permissions actuelles.');
      await eventually(async () => JSON.stringify(await regionLinks(driver, 'Accès rapides')) === '["Rapports"]', {
        what: 'the reports quick action alone',
      });
    });
  } finally {
    removeFolders(folders);
  }
});

test('dashboard in Arabic: the alert centre right to left', async () => {
  const folders = freshFolders();
  try {
    await install(folders);
    await withApp(folders, async (driver) => {
      await setPreferences(driver, JSON.stringify({ state: { language: 'ar' }, version: 0 }));
      await signIn(driver, ADMIN.username, ADMIN.password, 'ar');
      await waitForLayout(driver);
      await waitForText(driver, text('ar', 'analytics.alerts.leave', { count: 1 }));
      await waitForText(driver, 'للمعالجة');
      await waitForText(driver, text('ar', 'analytics.severity.CRITICAL'));
      assert.equal(await driver.executeScript('return document.documentElement.dir;'), 'rtl');
      // Dates and figures in Latin digits, never mixed with Arabic-Indic ones.
      assert.doesNotMatch(await bodyText(driver), /[\u0660-\u0669]/);
      assert.deepEqual(await regionLinks(driver, text('ar', 'analytics.quickActions')), [
        'إضافة موظف', 'تسجيل الحضور', 'الإجازات', 'الغيابات', 'التقارير',
      ]);
      await saveScreenshot(driver, 'dashboard-ar');
    });
  } finally {
    removeFolders(folders);
  }
});
