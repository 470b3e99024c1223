// Runs the window test files, JOBS at a time, each worker with an X server of its own (Xvfb picks a
// free display), and each file in its own `node --test` process, so that two windows never share a
// screen, a keyboard focus or data folders. The longest files (by size) start first.
// Prints each file's TAP output once it ends, each file's wall time, and closes with
// "N passed, N failed"; exits non-zero when any test failed or any file did not end well.
//   node tests/e2e/run_files.mjs --jobs 2 tests/e2e/*.test.mjs
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const args = process.argv.slice(2);
let jobs = 1;
const files = [];
for (let i = 0; i < args.length; i += 1) {
  if (args[i] === '--jobs') jobs = Math.max(1, Number(args[++i]) || 1);
  else files.push(args[i]);
}
files.sort((a, b) => fs.statSync(b).size - fs.statSync(a).size);

// An X server on a display it chose itself; resolves { display, process } once it listens.
function startXServer() {
  return new Promise((resolve, reject) => {
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    let written = '';
    let errors = '';
    server.stderr.on('data', (chunk) => { errors += chunk; });
    server.stdio[3].on('data', (chunk) => {
      written += chunk;
      const match = written.match(/^(\d+)\n/);
      if (match) resolve({ display: `:${match[1]}`, process: server });
    });
    server.on('exit', (status) => reject(new Error(`Xvfb ended (${status}) before it listened: ${errors}`)));
    server.on('error', reject);
  });
}

function runFile(file, display) {
  return new Promise((resolve) => {
    const started = Date.now();
    const child = spawn(
      process.execPath,
      ['--test', '--test-concurrency=1', '--test-reporter=tap', '--test-reporter-destination=stdout', file],
      { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'pipe'] },
    );
    running.add(child);
    let output = '';
    child.stdout.on('data', (chunk) => { output += chunk; });
    child.stderr.on('data', (chunk) => { output += chunk; });
    child.on('close', (status, signal) => {
      running.delete(child);
      const count = (name) => Number(output.match(new RegExp(`^# ${name} (\\d+)$`, 'm'))?.[1] ?? 0);
      let passed = count('pass');
      let failed = count('fail');
      if ((status !== 0 || signal) && failed === 0) failed = 1;
      if (status === 0 && passed === 0 && failed === 0) failed = 1; // a file that ran nothing
      resolve({ file, output, passed, failed, seconds: (Date.now() - started) / 1000 });
    });
  });
}

const queue = [...files];
const results = [];
const servers = [];
const running = new Set();
// Cut short (the suite's time bound), the runner takes its X servers and test processes with it.
for (const signal of ['SIGTERM', 'SIGINT']) {
  process.on(signal, () => {
    for (const child of running) child.kill('SIGTERM');
    for (const server of servers) server.process.kill('SIGTERM');
    process.exit(1);
  });
}
try {
  for (let i = 0; i < Math.min(jobs, files.length); i += 1) servers.push(await startXServer());
  await Promise.all(servers.map(async ({ display }) => {
    for (let file = queue.shift(); file; file = queue.shift()) {
      const result = await runFile(file, display);
      process.stdout.write(`\n== ${path.basename(file)} (${result.seconds.toFixed(0)} s on ${display})\n${result.output}`);
      results.push(result);
    }
  }));
} finally {
  for (const server of servers) server.process.kill('SIGTERM');
}

console.log('\nWall time of each file:');
for (const { file, seconds, failed } of [...results].sort((a, b) => b.seconds - a.seconds)) {
  console.log(`  ${seconds.toFixed(0).padStart(5)} s  ${path.basename(file)}${failed ? '  (failed)' : ''}`);
}
const passed = results.reduce((sum, r) => sum + r.passed, 0);
const failed = results.reduce((sum, r) => sum + r.failed, 0);
console.log(`${passed} passed, ${failed} failed`);
process.exitCode = failed === 0 && results.length === files.length ? 0 : 1;
