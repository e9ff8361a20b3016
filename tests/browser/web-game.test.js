// The web game in headless Chromium against the game on the headless
// backend (the replay tool): the title frame pixel for pixel, the score line
// in play, the title after a game, Escape, the best score kept across a
// reload and a new page, and the ranking address H opens.
//
// The browser's C library is Emscripten's (musl), whose rand() is not
// glibc's, so a seeded game takes other random turns there: in play only the
// score line is compared, not whole frames.
const assert = require('node:assert');
const { test } = require('node:test');
const { serveGameToBrowser } = require('./servedgame');
const web = require('./webgame');

// The score line: "SCORE:" and "HISCORE:" in 16-pixel glyphs at y = 5.
const scoreLineTop = 5;
const scoreLineBottom = 21;
// Frames into play where no game has scored yet, whatever the random turns.
const framesIntoPlay = 10;

const served = serveGameToBrowser({ contextOptions: { viewport: { width: 1280, height: 800 } } });

function firstChangedReplayFrame(lines) {
  const frames = lines.filter((line) => /^\d+ /.test(line)).map((line) => line.split(' '));
  const index = frames.findIndex((columns, i) => i > 0 && columns.at(-1) !== frames[i - 1].at(-1));
  return Number(frames[index][0]);
}

// The score line's own pixels: those that three games with other random
// turns all show alike (the text is drawn over the actors).
function expectedScoreLine(savedBestScore) {
  const script = '5 key space\n';
  const start = firstChangedReplayFrame(web.replay({ frames: 20, script }).lines);
  const index = start + framesIntoPlay;
  const runs = [1, 2, 3].map((seed) =>
    web.replay({ seed, frames: index + 1, script, writeFrames: [index], savedBestScore }).frames.get(index).rgb);
  const pixels = [];
  for (let y = scoreLineTop; y < scoreLineBottom; y += 1) {
    for (let x = 0; x < web.screenWidth; x += 1) {
      const at = (y * web.screenWidth + x) * 3;
      const colour = runs[0].subarray(at, at + 3);
      const same = runs.every((run) => run.subarray(at, at + 3).equals(colour));
      if (same && colour.some((channel) => channel !== 0)) {
        pixels.push({ x, y, colour: Buffer.from(colour) });
      }
    }
  }
  assert.ok(pixels.length > 500, 'the score line has its text');
  return pixels;
}

function assertScoreLine(picture, expected) {
  const wrong = expected.filter(({ x, y, colour }) => {
    const at = (y * web.screenWidth + x) * 3;
    return !picture.subarray(at, at + 3).equals(colour);
  });
  assert.strictEqual(wrong.length, 0, `${wrong.length} pixels of the score line differ`);
}

async function assertTitleFrame(page) {
  const title = web.replay({ frames: 1, writeFrames: [0] }).frames.get(0);
  await web.waitForFrame(page, 0);
  const shown = await web.frame(page, 0);
  assert.strictEqual(title.width, web.screenWidth);
  assert.ok(shown.equals(title.rgb), 'the title frame differs from the headless one');
}

// Starts a game with Space; returns the first frame of play.
async function startGame(page) {
  const before = await web.frameCount(page);
  await web.holdKey(page, 'Space', 2);
  return web.firstChangedFrame(page, before - 1);
}

async function assertScoreLineInPlay(page, savedBestScore) {
  const expected = expectedScoreLine(savedBestScore);
  const start = await startGame(page);
  await web.waitForFrame(page, start + framesIntoPlay);
  assertScoreLine(await web.frame(page, start + framesIntoPlay), expected);
}

let bestScoreBytes;

test('the title, play and Escape, with the best score stored as the game stores it', async () => {
  const page = await web.openGame(served.context, served.origin);
  await assertTitleFrame(page);
  assert.strictEqual(await web.storedBestScore(page), null, 'a fresh browser has no best score');

  await assertScoreLineInPlay(page, null);
  // Clouds and food score as the mouse falls; a game that ends goes back to
  // the title with Space, and Space starts the next.
  for (let tap = 0; tap < 6; tap += 1) {
    await page.waitForTimeout(600);
    await web.holdKey(page, 'Space', 2);
  }
  // Escape ends the game: no frame comes after it.
  await page.keyboard.down('Escape');
  await page.waitForSelector('#thanks', { state: 'visible' });
  await page.keyboard.up('Escape');
  assert.ok(await page.isHidden('#screen'), 'the ended game leaves no dead canvas');
  const ended = await web.frameCount(page);
  await page.waitForTimeout(200);
  assert.strictEqual(await web.frameCount(page), ended, 'no frame after the end');

  bestScoreBytes = await web.storedBestScore(page);
  assert.ok(bestScoreBytes !== null && bestScoreBytes.length === 5, 'rukato.dat holds 5 bytes');
  // The native game reads these bytes as a best score and writes the same.
  const native = web.replay({ frames: 2, savedBestScore: bestScoreBytes });
  const hiScore = Number(native.lines.find((line) => line.startsWith('1 ')).split(' ')[3]);
  assert.ok(hiScore > 0, 'the game scored');
  assert.deepStrictEqual(native.savedBestScore, bestScoreBytes);
  assert.deepStrictEqual(page.rukatoErrors, []);
  await page.close();
});

test('the best score survives a reload and a closed and reopened page', async () => {
  assert.ok(bestScoreBytes, 'the first case stored a best score');
  const page = await web.openGame(served.context, served.origin);
  await assertTitleFrame(page);
  await page.reload();
  await assertTitleFrame(page);
  assert.deepStrictEqual(await web.storedBestScore(page), bestScoreBytes);
  await assertScoreLineInPlay(page, bestScoreBytes);
  await page.close();
});

test('H opens the ranking with the best score on the page\'s own origin, in a new tab', async () => {
  const page = await web.openGame(served.context, served.origin);
  await web.waitForFrame(page, 2);
  const opened = served.context.waitForEvent('request', (request) => request.url().includes('/cgi-bin/'));
  const tab = served.context.waitForEvent('page');
  await web.holdKey(page, 'KeyH', 2);
  const request = await opened;
  assert.notStrictEqual(await tab, page, 'the ranking opens in a tab of its own');
  assert.ok(request.isNavigationRequest());

  const native = web.replay({ frames: 8, script: '5 key h\n', savedBestScore: bestScoreBytes });
  const line = native.lines.find((text) => text.startsWith('open '));
  const address = new URL(line.split(' ')[2]);
  assert.strictEqual(request.url(), `${served.origin}${address.pathname}${address.search}`);
  await page.close();
});

test('the keys the game reads do not scroll or act on the page; F11 and the button go full screen', async () => {
  const page = await web.openGame(served.context, served.origin);
  await web.waitForFrame(page, 1);
  const prevented = await page.evaluate(() => [['ArrowDown', 'ArrowDown'], ['Space', ' '], ['KeyH', 'h'],
    ['KeyQ', 'q']].map(([code, key]) => {
    const event = new KeyboardEvent('keydown', { code, key, cancelable: true });
    window.dispatchEvent(event);
    window.dispatchEvent(new KeyboardEvent('keyup', { code, key, cancelable: true }));
    return event.defaultPrevented;
  }));
  assert.deepStrictEqual(prevented, [true, true, true, false]);

  // F11 and the button ask for the game's element in full screen (headless
  // Chromium has no screen to fill: the request is recorded instead).
  await page.evaluate(() => {
    window.fullscreenRequests = [];
    Element.prototype.requestFullscreen = function () {
      window.fullscreenRequests.push(this.id);
      return Promise.resolve();
    };
  });
  const f11 = await page.evaluate(() => {
    const event = new KeyboardEvent('keydown', { code: 'F11', cancelable: true });
    window.dispatchEvent(event);
    return event.defaultPrevented;
  });
  assert.ok(f11, 'F11 is the game\'s');
  await page.click('#fullscreen');
  assert.deepStrictEqual(await page.evaluate(() => window.fullscreenRequests), ['game', 'game']);
  await page.close();
});

test('the canvas is scaled by whole pixels to fit the window, and shrinks only below 1×', async () => {
  const page = await web.openGame(served.context, served.origin);
  await web.waitForFrame(page, 1);
  const cases = [
    [{ width: 1280, height: 800 }, 1],
    [{ width: 1100, height: 1400 }, 2],
    [{ width: 2000, height: 2100 }, 3],
    [{ width: 400, height: 900 }, 400 / 480],
  ];
  for (const [viewport, factor] of cases) {
    await page.setViewportSize(viewport);
    const size = await page.waitForFunction((expected) => {
      const { width, height } = document.getElementById('screen').getBoundingClientRect();
      return Math.abs(width - 480 * expected) < 0.5 ? { width, height } : false;
    }, factor);
    const { width, height } = await size.jsonValue();
    assert.ok(Math.abs(height - 640 * factor) < 0.5, `${viewport.width}x${viewport.height}: ${width}x${height}`);
  }
  assert.strictEqual(await page.$eval('#screen', (canvas) => getComputedStyle(canvas).imageRendering),
    'pixelated');
  await page.close();
});

// Letters by what they type, as each layout's keyboard events give them:
// the key labelled Z, and the one in QWERTY's Z place, which types another
// letter there; where no Latin letter is typed, the key by its place.
const zKeys = [
  { layout: 'QWERTZ', code: 'KeyY', key: 'z', starts: true },
  { layout: 'QWERTZ', code: 'KeyZ', key: 'y', starts: false },
  { layout: 'AZERTY', code: 'KeyW', key: 'z', starts: true },
  { layout: 'AZERTY', code: 'KeyZ', key: 'w', starts: false },
  { layout: 'Russian', code: 'KeyZ', key: 'я', starts: true },
];

for (const { layout, code, key, starts } of zKeys) {
  test(`on ${layout} the key at ${code}, which types "${key}", ${starts ? 'starts' : 'does not start'} the game`, async () => {
    const page = await web.openGame(served.context, served.origin);
    await web.waitForFrame(page, 2);
    const from = await web.frameCount(page);
    const dispatch = (type) => page.evaluate(({ type, code, key }) => window.dispatchEvent(
      new KeyboardEvent(type, { code, key, cancelable: true })), { type, code, key });
    await dispatch('keydown');
    await web.waitForFrame(page, from + 2);
    await dispatch('keyup');
    if (starts) {
      assert.ok(await web.firstChangedFrame(page, from) > from, 'the game starts');
    } else {
      await web.waitForFrame(page, from + 12);
      const digests = await page.evaluate((n) => window.rukatoFrames.digests.slice(n), from);
      assert.ok(digests.every((digest) => digest === digests[0]), 'the title stays as it is');
    }
    await page.close();
  });
}

// The page puts only what changed since the frame before: back on the title
// after a whole game, nothing of the game may remain on the canvas.
test('the title after a lost game is the headless title frame pixel for pixel', async () => {
  const page = await web.openGame(served.context, served.origin);
  await web.waitForFrame(page, 2);
  await startGame(page);
  await page.keyboard.down('ArrowLeft');
  await page.waitForFunction(() =>
    document.getElementById('announcement').textContent.startsWith('Game Over'), null, { timeout: 60000 });
  await page.keyboard.up('ArrowLeft');
  const over = await web.frameCount(page);
  await web.holdKey(page, 'Space', 2);
  await page.waitForFunction(() =>
    document.getElementById('announcement').textContent.startsWith('Best score'), null, { timeout: 5000 });
  const back = await web.frameCount(page);
  await web.waitForFrame(page, back + 2);
  const title = web.replay({ frames: 1, writeFrames: [0] }).frames.get(0);
  assert.ok(back > over, 'the title came after Game Over');
  assert.ok((await web.frame(page, back + 2)).equals(title.rgb), 'the title differs from the headless one');
  await page.close();
});

test('the picture has a name for screen readers', async () => {
  const page = await web.openGame(served.context, served.origin);
  await web.waitForFrame(page, 1);
  const named = page.getByRole('img', { name: /^RuKaTo/ });
  assert.strictEqual(await named.count(), 1);
  assert.strictEqual(await named.evaluate((element) => element.id), 'screen');
  await page.close();
});
