// The accessibility check of the window tests: axe-core (from the front end's packages) run in
// the page through WebDriver. Only "serious" and "critical" findings fail a screen.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { ROOT } from './harness.mjs';

const frontendDir = process.env.TAVREL_FRONTEND_DIR ?? path.join(ROOT, 'frontend');
const require = createRequire(path.join(frontendDir, 'package.json'));
const AXE_SOURCE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

export const FAILING_IMPACTS = ['serious', 'critical'];

// Rules left out, each with its reason (none so far: every rule of axe's default set runs).
export const DISABLED_RULES = {};

// The serious and critical findings of axe on the page as it is now, one line each.
export async function accessibilityFindings(driver) {
  const present = await driver.executeScript('return typeof window.axe === "object";');
  if (!present) await driver.executeScript(AXE_SOURCE);
  const result = await driver.executeAsyncScript(
    `const [disabled, done] = arguments;
     const rules = Object.fromEntries(Object.keys(disabled).map((id) => [id, { enabled: false }]));
     window.axe.run(document, { resultTypes: ['violations'], rules })
       .then((found) => done({ violations: found.violations.map((v) => ({
         id: v.id, impact: v.impact, help: v.help,
         targets: v.nodes.slice(0, 5).map((node) => node.target.join(' ') + (node.failureSummary ? ' — ' + node.failureSummary.split('\\n').slice(1, 2).join('') : '')),
       })) }))
       .catch((error) => done({ error: String(error) }));`,
    DISABLED_RULES,
  );
  if (result.error) throw new Error(`axe-core failed: ${result.error}`);
  return result.violations
    .filter((violation) => FAILING_IMPACTS.includes(violation.impact))
    .map((violation) => `${violation.impact} ${violation.id} (${violation.help}): ${violation.targets.join(' | ')}`);
}
