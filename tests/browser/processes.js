// Programs the browser tests run beside the browser: the ranking server on
// a free loopback port, a private X server, and the helpers to wait for
// them. Each is stopped by stopAll(), also when a test fails.
'use strict';

const { spawn, execFileSync } = require('node:child_process');
const path = require('node:path');

const running = new Set();

function sleep(milliseconds) {
  return new Promise((resolve) => setTimeout(resolve, milliseconds));
}

// Waits until check() gives something other than undefined or false.
async function waitFor(what, check, timeoutMilliseconds = 15000) {
  const deadline = Date.now() + timeoutMilliseconds;
  while (Date.now() < deadline) {
    const value = await check();
    if (value !== undefined && value !== false && value !== null) {
      return value;
    }
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

function start(program, args, options = {}) {
  const child = spawn(program, args, { stdio: ['ignore', 'ignore', 'pipe'], ...options });
  child.output = '';
  if (child.stderr) {
    child.stderr.on('data', (chunk) => {
      child.output += chunk.toString();
    });
  }
  child.exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => resolve({ code, signal }));
    child.on('error', (error) => {
      child.output += `cannot start ${program}: ${error.message}\n`;
      resolve({ code: 127, signal: null });
    });
  });
  running.add(child);
  child.exited.then(() => running.delete(child));
  return child;
}

// rukato-ranking on 127.0.0.1 and a port it picks; resolves to
// { child, base } once it listens.
async function startRankingServer(serverPath, databasePath, extraArgs = []) {
  const child = start(serverPath, ['--listen', '127.0.0.1:0', '--database', `sqlite:${databasePath}`, ...extraArgs]);
  const port = await waitFor('the ranking server to listen', () => {
    const match = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(child.output);
    if (child.exitCode !== null) {
      throw new Error(`the ranking server ended: ${child.output}`);
    }
    return match ? match[1] : undefined;
  });
  return { child, base: `http://127.0.0.1:${port}` };
}

// The script every test and measurement starts its private X server with:
// it becomes Xvfb, which writes the display number it picked to a file
// descriptor.
const xvfbServer = path.join(__dirname, '..', '..', 'scripts', 'xvfb-server');

// Xvfb on a display number it picks itself; resolves to ":N".
async function startXvfb() {
  const child = spawn(xvfbServer, ['3'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  running.add(child);
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  let written = '';
  child.stdio[3].on('data', (chunk) => {
    written += chunk.toString();
  });
  const number = await waitFor('Xvfb to start', () => (/^(\d+)\n/.exec(written) || [])[1]);
  return `:${number}`;
}

// xdotool against a display, its output trimmed.
function xdotool(display, ...args) {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display } }).toString().trim();
}

async function stop(child, signal = 'SIGTERM') {
  if (child.exitCode === null && child.signalCode === null) {
    child.kill(signal);
  }
  return child.exited;
}

async function stopAll() {
  await Promise.all([...running].map((child) => stop(child, 'SIGKILL')));
}

module.exports = { sleep, waitFor, start, startRankingServer, startXvfb, xdotool, stop, stopAll };
