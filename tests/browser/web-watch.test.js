// A verified entry watched in Chromium: a game recorded by the desktop
// program (the native replay tool, Linux's generator) is posted to the real
// ranking server with the real verifier, registered through its pages, and
// its "watch" link plays it with the web game's code, picture for picture
// as the native tool plays the same replay, under the entry's name, score
// and date; the viewer's own best score stays unwritten, and a replay this
// build cannot read is said so on the page. With RUKATO_SCREENSHOTS=DIR it
// also saves the paused page there (scripts/screenshots).
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const { launchBrowser } = require('./browser');
const processes = require('./processes');
const web = require('./webgame');

let scratch;
let server;
let origin;
let browser;
let watchAddress;
const recorded = {};

// The registration page of a score, as the game opens it.
function registryAddress(score, token) {
  const numbers = `cryptscore=${(score * 7 + 1234) | 0}&checksum=${Math.floor(score / 13) + (score % 97) + 42}`;
  return `/cgi-bin/ranking/ranking.cgi?title=rukato&command=showregistry&${numbers}&replay=${token}`;
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'rukato-watch-'));
  const recording = path.join(scratch, 'record');
  fs.mkdirSync(recording);
  // Random input over 600 frames: a short game whose Game Over sets the
  // best score and saves its replay.
  execFileSync(process.env.RUKATO_REPLAY_TOOL, ['--quiet', '--frames', '600', '--seed', '12345',
    '--random-input', '1'], { cwd: recording });
  recorded.file = path.join(recording, 'rukato.replay');
  recorded.bytes = fs.readFileSync(recorded.file);
  recorded.score = recorded.bytes.readUInt32LE(16);
  recorded.lastFrame = recorded.bytes.readUInt32LE(20) - 2;
  ({ child: server, base: origin } = await processes.startRankingServer(
    process.env.RUKATO_RANKING_SERVER, path.join(scratch, 'ranking.sqlite'),
    ['--web-game', process.env.RUKATO_WEB_DIR, '--rate-limit', '0',
      '--verifier', process.env.RUKATO_VERIFY_TOOL]));
  browser = await launchBrowser();
  const posted = await fetch(`${origin}/api/replays`, { method: 'POST', body: recorded.bytes,
    headers: { 'Content-Type': 'application/octet-stream' } });
  assert.strictEqual(posted.status, 201);
  const token = (await posted.text()).trim();
  const page = await browser.newPage();
  await page.goto(`${origin}${registryAddress(recorded.score, token)}`);
  await page.fill('#name', 'Mouse');
  await page.click('button[type=submit]');
  await page.waitForSelector('a.watch', { timeout: 60000 });
  watchAddress = await page.getAttribute('a.watch', 'href');
  await page.close();
});

after(async () => {
  await browser?.close();
  if (server) {
    await processes.stop(server);
  }
  fs.rmSync(scratch, { recursive: true, force: true });
});

// The native replay tool's pictures of the recorded replay at these frames.
function nativeFrames(indices) {
  const frameDirectory = path.join(scratch, 'frames');
  execFileSync(process.env.RUKATO_REPLAY_TOOL, ['--replay', recorded.file, '--quiet',
    '--frame-dir', frameDirectory, '--write-frames', indices.join(',')]);
  return new Map(indices.map((index) => [index, web.readBitmap(
    path.join(frameDirectory, `frame-${String(index).padStart(5, '0')}.bmp`)).rgb]));
}

test('the ranking\'s watch link plays the desktop\'s game frame for frame, the viewer\'s best untouched', async () => {
  const context = await browser.newContext();
  const page = await web.openGame(context, origin);
  await page.click('a.watch');
  await page.waitForURL(/\/play\/watch\.html\?entry=\d+$/);
  // The page fills in the entry once its answer has come.
  await page.waitForFunction(() => document.getElementById('watched-name').textContent !== '');
  assert.strictEqual(await page.textContent('#watched-name'), 'Mouse');
  assert.strictEqual(await page.textContent('#watched-score'), String(recorded.score));
  assert.match(await page.textContent('#watched-date'), /^\d{4}-\d{2}-\d{2}$/);

  const chosen = [0, 1, 150, recorded.lastFrame];
  const expected = nativeFrames(chosen);
  for (const index of chosen) {
    await web.waitForFrame(page, index, 60000);
    assert.ok((await web.frame(page, index)).equals(expected.get(index)),
      `frame ${index} differs from the native tool's`);
  }
  // Past the Game Over that set the player's best score, and the page left.
  await web.waitForFrame(page, recorded.lastFrame + 30);
  assert.deepStrictEqual(page.rukatoErrors, []);
  await page.goto(`${origin}/`);
  assert.strictEqual(await web.storedBestScore(page), null);
  assert.strictEqual(await web.storedFile(page, 'rukato.replay'), null);
  await context.close();
});

test('pause holds playback on its frame, by key and by button, and it goes on from there', async () => {
  const context = await browser.newContext();
  const page = await web.openGame(context, origin);
  await page.click('a.watch');
  await web.waitForFrame(page, 150, 60000);
  const ways = [
    { pause: () => page.keyboard.press('KeyP'), goOn: () => page.keyboard.press('KeyP') },
    { pause: () => page.click('#pause'), goOn: () => page.click('#pause') },
  ];
  for (const way of ways) {
    await way.pause();
    assert.strictEqual(await page.textContent('#pause'), 'Go on (P)');
    if (process.env.RUKATO_SCREENSHOTS) {
      await page.screenshot({ path: path.join(process.env.RUKATO_SCREENSHOTS,
        'screenshot-watch.png') });
    }
    // A frame already due when the clock stopped shows in the next
    // animation frame; none after it.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const held = await web.frameCount(page);
    await page.waitForTimeout(500);
    assert.strictEqual(await web.frameCount(page), held, 'a frame was shown while paused');
    await way.goOn();
    assert.strictEqual(await page.textContent('#pause'), 'Pause (P)');
    await web.waitForFrame(page, held + 10);
  }
  await context.close();
});

// The digest the page's frame recorder keeps of a frame, of RGB bytes.
function digestOf(rgb) {
  let digest = 0;
  for (let i = 0; i < rgb.length; i += 3) {
    const word = (rgb[i] | rgb[i + 1] << 8 | rgb[i + 2] << 16 | 0xFF << 24) >>> 0;
    digest = (Math.imul(digest, 31) + word) | 0;
  }
  return digest;
}

// Speeds on the test's clock, each chosen another way: three seconds of the
// page's time show that many times the frames of three seconds at 1×.
const speeds = [
  { speed: 1, choose: async (page) => {
    await page.click('#speeds [data-speed="4"]');
    await page.keyboard.press('Digit1');
  } },
  { speed: 2, choose: (page) => page.keyboard.press('Digit2') },
  { speed: 4, choose: (page) => page.click('#speeds [data-speed="4"]') },
];
const measuredMilliseconds = 3000;

for (const { speed, choose } of speeds) {
  test(`at ${speed}× the page's ${measuredMilliseconds} ms show ${speed} times 1×'s frames`, async (t) => {
    const context = await browser.newContext();
    const page = await web.openGame(context, origin, { before: [web.installVirtualDisplay],
      readBack: false });
    await page.goto(`${origin}${watchAddress}`);
    await web.runToFrame(page, 2);
    await choose(page);
    assert.strictEqual(await page.getAttribute(`#speeds [data-speed="${speed}"]`, 'aria-pressed'),
      'true');
    const before = await web.frameCount(page);
    const period = 1000 / 60;
    await page.evaluate(({ frames, period }) => window.virtualDisplay.run(frames, period),
      { frames: Math.round(measuredMilliseconds / period), period });
    const shown = await web.frameCount(page) - before;
    const due = speed * measuredMilliseconds / 30;
    t.diagnostic(`${shown} frames at ${speed}× where ${due} are due`);
    assert.ok(Math.abs(shown - due) <= 2, `${shown} frames at ${speed}× where ${due} are due`);
    await context.close();
  });
}

test('at 4× every chosen frame is the replay\'s frame', async () => {
  const context = await browser.newContext();
  const page = await web.openGame(context, origin);
  await page.goto(`${origin}${watchAddress}`);
  await page.keyboard.press('Digit4');
  const chosen = [0, 1, 2, 3, 100, 101, 150, 151, recorded.lastFrame - 1, recorded.lastFrame];
  const expected = nativeFrames(chosen);
  await web.waitForFrame(page, recorded.lastFrame, 60000);
  const digests = await page.evaluate(() => window.rukatoFrames.digests);
  for (const index of chosen) {
    assert.strictEqual(digests[index], digestOf(expected.get(index)),
      `frame ${index} at 4× differs from the native tool's`);
  }
  assert.deepStrictEqual(page.rukatoErrors, []);
  await context.close();
});

test('"Watch again" plays the game from its first frame', async () => {
  const context = await browser.newContext();
  const page = await web.openGame(context, origin);
  await page.goto(`${origin}${watchAddress}`);
  const expected = nativeFrames([0, 1]);
  await web.waitForFrame(page, 60);
  await Promise.all([page.waitForNavigation(), page.click('#again')]);
  await web.waitForFrame(page, 1);
  for (const index of [0, 1]) {
    assert.ok((await web.frame(page, index)).equals(expected.get(index)),
      `frame ${index} after "Watch again" differs from the native tool's`);
  }
  assert.strictEqual(await page.textContent('#watched-name'), 'Mouse');
  await context.close();
});

test('a replay of a generator this build does not know is said so, not played', async () => {
  const context = await browser.newContext();
  const page = await web.openGame(context, origin);
  const unknown = Buffer.from(recorded.bytes);
  unknown[5] = 7;
  await page.route('**/api/entry-replay?*', (route) => route.fulfill({
    status: 200, contentType: 'application/octet-stream', body: unknown }));
  await page.click('a.watch');
  await page.waitForSelector('#message[open]');
  assert.match(await page.textContent('#message-text'),
    /^This replay cannot be played here \(replay: unknown generator\)\.$/);
  assert.strictEqual(await web.frameCount(page), 0);
  await context.close();
});

test('an entry without a verified replay is said so', async () => {
  const context = await browser.newContext();
  const page = await web.openGame(context, origin);
  await page.goto(`${origin}/play/watch.html?entry=999`);
  await page.waitForSelector('#watch-refusal:not([hidden])');
  assert.strictEqual(await page.textContent('#watch-refusal'),
    'The ranking has no verified entry at this address.');
  await context.close();
});
