// selenium-webdriver comes from the front end's packages, as in the harness.
import { createRequire } from 'node:module';
import path from 'node:path';
import { ROOT } from './harness.mjs';

const frontendDir = process.env.TAVREL_FRONTEND_DIR ?? path.join(ROOT, 'frontend');
const require = createRequire(path.join(frontendDir, 'package.json'));
export const { By, Key } = require('selenium-webdriver');
