// What the tests of the web game share: the web build served on a loopback
// port, the page's frames read back from its canvas, the replay tool's
// frames and runs for comparison, and the best score in the browser's
// storage.
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

const screenWidth = 480;
const screenHeight = 640;

function requiredEnvironment(name) {
  const value = process.env[name];
  assert.ok(value, `${name} must name ${name === 'RUKATO_WEB_DIR' ? 'the web build' : 'the replay tool'}`);
  return value;
}

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// The folder of the web build over HTTP on 127.0.0.1, on a free port; any
// other path is 404. Resolves to { origin, close() }.
function serveWebBuild(directory = requiredEnvironment('RUKATO_WEB_DIR')) {
  const files = new Map();
  for (const name of fs.readdirSync(directory)) {
    if (contentTypes[path.extname(name)]) {
      files.set(`/${name}`, path.join(directory, name));
    }
  }
  files.set('/', path.join(directory, 'index.html'));
  const server = http.createServer((request, response) => {
    const file = files.get(new URL(request.url, 'http://localhost').pathname);
    if (file === undefined) {
      response.writeHead(404, { 'content-type': 'text/plain' });
      response.end('not found');
      return;
    }
    response.writeHead(200, { 'content-type': contentTypes[path.extname(file)] });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        origin: `http://127.0.0.1:${server.address().port}`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

// Run in the page before its scripts: every picture the game puts on the
// canvas is counted and timed, and (with `readBack`) the last few are read
// back from the canvas as the page shows them.
function recordFrames(readBack) {
  const keep = 48;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  window.rukatoFrames = { count: 0, times: [], digests: [], recent: new Map() };
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    const frames = window.rukatoFrames;
    frames.times.push(performance.now());
    if (!readBack) {
      frames.count += 1;
      return;
    }
    const { width, height } = this.canvas;
    const data = this.getImageData(0, 0, width, height).data;
    const words = new Uint32Array(data.buffer);
    let digest = 0;
    for (let i = 0; i < words.length; i += 1) {
      digest = (Math.imul(digest, 31) + words[i]) | 0;
    }
    frames.digests.push(digest);
    frames.recent.set(frames.count, data);
    frames.recent.delete(frames.count - keep);
    frames.count += 1;
  };
}

// A new page of the context on the game, its frames recorded (only counted
// and timed without `readBack`); `before` are more scripts to run in it
// before the page's own.
async function openGame(context, origin, { before = [], readBack = true } = {}) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.addInitScript(recordFrames, readBack);
  for (const script of before) {
    await page.addInitScript(script);
  }
  await page.goto(`${origin}/`);
  page.rukatoErrors = errors;
  return page;
}

// Run in the page before its scripts: the page's clock (performance.now)
// and its animation frames are the test's. `virtualDisplay.run(frames,
// period)` moves the clock on by `period` milliseconds before each of
// `frames` animation frames and lets the page work after each;
// `virtualDisplay.pass(milliseconds, step)` moves it on with no frame at
// all, as a hidden tab's, while the page's timers and events still run.
function installVirtualDisplay() {
  let time = 0;
  let waiting = [];
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  Object.defineProperty(performance, 'now', { value: () => time, configurable: true });
  window.requestAnimationFrame = (callback) => waiting.push(callback);
  window.virtualDisplay = {
    async run(frames, period) {
      for (let i = 0; i < frames; i += 1) {
        time += period;
        const due = waiting;
        waiting = [];
        for (const callback of due) {
          callback(time);
        }
        await settle();
      }
    },
    async pass(milliseconds, step) {
      for (let passed = 0; passed < milliseconds; passed += step) {
        time += step;
        await settle();
      }
    },
  };
}

// Runs animation frames on the virtual display until the game has shown
// frame `index`.
async function runToFrame(page, index) {
  for (let tries = 0; tries < 200 && await frameCount(page) <= index; tries += 1) {
    await page.evaluate(() => window.virtualDisplay.run(10, 1000 / 60));
  }
  assert.ok(await frameCount(page) > index, `frame ${index} shown on the virtual display`);
}

function frameCount(page) {
  return page.evaluate(() => window.rukatoFrames.count);
}

// Waits until the game has shown frame `index` (0 the first).
async function waitForFrame(page, index, timeout = 20000) {
  await page.waitForFunction((n) => window.rukatoFrames.count > n, index, { timeout });
}

// Frame `index` as RGB bytes, as read back from the canvas; it must be one
// of the last few.
async function frame(page, index) {
  const pixels = await page.evaluate((n) => {
    const data = window.rukatoFrames.recent.get(n);
    return data === undefined ? null : Array.from(data);
  }, index);
  assert.ok(pixels !== null, `frame ${index} is no longer kept`);
  const rgb = Buffer.alloc(screenWidth * screenHeight * 3);
  for (let i = 0, o = 0; i < pixels.length; i += 4) {
    rgb[o++] = pixels[i];
    rgb[o++] = pixels[i + 1];
    rgb[o++] = pixels[i + 2];
  }
  return rgb;
}

// The first frame after `from` that differs from the one before it.
async function firstChangedFrame(page, from) {
  const handle = await page.waitForFunction((n) => {
    const digests = window.rukatoFrames.digests;
    for (let i = n + 1; i < digests.length; i += 1) {
      if (digests[i] !== digests[i - 1]) {
        return i;
      }
    }
    return false;
  }, from, { timeout: 20000 });
  return handle.jsonValue();
}

// A 32-bit BMP as the replay tool writes it, as RGB bytes top row first.
function readBitmap(file) {
  const bytes = fs.readFileSync(file);
  const offset = bytes.readUInt32LE(10);
  const width = bytes.readInt32LE(18);
  const height = bytes.readInt32LE(22);
  assert.strictEqual(bytes.readUInt16LE(28), 32);
  const rows = Math.abs(height);
  const rgb = Buffer.alloc(width * rows * 3);
  for (let y = 0; y < rows; y += 1) {
    const sourceRow = height > 0 ? rows - 1 - y : y;
    for (let x = 0; x < width; x += 1) {
      const source = offset + (sourceRow * width + x) * 4;
      const target = (y * width + x) * 3;
      rgb[target] = bytes[source + 2];
      rgb[target + 1] = bytes[source + 1];
      rgb[target + 2] = bytes[source];
    }
  }
  return { width, height: rows, rgb };
}

// Runs the replay tool in a scratch directory holding `savedBestScore` (the
// bytes of rukato.dat, or null for none). Returns its output lines, the
// frames asked for and the rukato.dat it left.
function replay({ seed = 0, frames, script = '', writeFrames = [], savedBestScore = null }) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'rukato-web-'));
  try {
    const directory = path.join(scratch, 'run');
    const frameDirectory = path.join(scratch, 'frames');
    fs.mkdirSync(directory);
    if (savedBestScore !== null) {
      fs.writeFileSync(path.join(directory, 'rukato.dat'), Buffer.from(savedBestScore));
    }
    fs.writeFileSync(path.join(scratch, 'input.txt'), script);
    const args = ['--seed', String(seed), '--frames', String(frames), '--script',
      path.join(scratch, 'input.txt'), '--directory', directory, '--frame-dir', frameDirectory];
    if (writeFrames.length > 0) {
      args.push('--write-frames', writeFrames.join(','));
    }
    const output = execFileSync(requiredEnvironment('RUKATO_REPLAY_TOOL'), args, { encoding: 'utf8' });
    const pictures = new Map(writeFrames.map((index) => [index,
      readBitmap(path.join(frameDirectory, `frame-${String(index).padStart(5, '0')}.bmp`))]));
    const datFile = path.join(directory, 'rukato.dat');
    return {
      lines: output.split('\n'),
      frames: pictures,
      savedBestScore: fs.existsSync(datFile) ? Array.from(fs.readFileSync(datFile)) : null,
    };
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

// The bytes of rukato.dat as the page keeps them in IndexedDB (Emscripten's
// IDBFS: a database named after the mounted folder), or null.
function storedBestScore(page) {
  return storedFile(page, 'rukato.dat');
}

// The bytes of a file the game stored in the browser's storage, or null.
function storedFile(page, name) {
  return page.evaluate((file) => new Promise((resolve, reject) => {
    const opening = indexedDB.open('/rukato');
    opening.onerror = () => reject(opening.error);
    opening.onsuccess = () => {
      const database = opening.result;
      if (!database.objectStoreNames.contains('FILE_DATA')) {
        resolve(null);
        return;
      }
      const reading = database.transaction('FILE_DATA').objectStore('FILE_DATA')
        .get(`/rukato/${file}`);
      reading.onerror = () => reject(reading.error);
      // IDBFS keeps the bytes as a typed array of its choice (signed, here).
      reading.onsuccess = () => {
        const contents = reading.result ? reading.result.contents : null;
        resolve(contents
          ? Array.from(new Uint8Array(contents.buffer, contents.byteOffset, contents.byteLength))
          : null);
      };
    };
  }), name);
}

// Holds a key for `frames` game frames, so that the game's poll sees it.
async function holdKey(page, key, frames) {
  const start = await frameCount(page);
  await page.keyboard.down(key);
  await waitForFrame(page, start + frames);
  await page.keyboard.up(key);
}

// Games left alone end when the mouse falls or is hit; Space at a Game Over
// starts the next, whose points add to the score. Taps Space until a Game
// Over has stored the replay of a best score, and gives its bytes (null
// when none came); the game is then at that Game Over.
async function playUntilReplayStored(page) {
  for (let tap = 0; tap < 120; tap += 1) {
    await holdKey(page, 'Space', 2);
    await page.waitForTimeout(500);
    const replay = await storedFile(page, 'rukato.replay');
    if (replay !== null) {
      return replay;
    }
  }
  return null;
}

module.exports = {
  screenWidth, screenHeight, serveWebBuild, openGame, installVirtualDisplay, runToFrame,
  frameCount, waitForFrame, frame,
  firstChangedFrame, readBitmap, replay, storedBestScore, storedFile, holdKey, playUntilReplayStored,
};
