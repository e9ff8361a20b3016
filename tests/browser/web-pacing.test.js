// The web game keeps the desktop's 30 ms frame schedule on the browser's
// animation frames: over 1,000 frames the mean interval is 30 ms, on a
// display of 30 or 144 Hz too (each animation frame takes every tick due),
// after the page stalls one owed frame comes, not a burst, and while its tab
// is hidden the game holds.
const assert = require('node:assert');
const { test } = require('node:test');
const { serveGameToBrowser } = require('./servedgame');
const web = require('./webgame');

const frameMilliseconds = 30;
const measuredFrames = 1000;
const stallMilliseconds = 400;

const served = serveGameToBrowser();

test('1,000 frames at 30 ms on average, and no burst after a stall', async (t) => {
  const context = await served.browser.newContext();
  const page = await web.openGame(context, served.origin);
  const first = 10;
  await web.waitForFrame(page, first + measuredFrames, 2 * measuredFrames * frameMilliseconds);
  const times = await page.evaluate(() => window.rukatoFrames.times);
  const mean = (times[first + measuredFrames] - times[first]) / measuredFrames;
  t.diagnostic(`mean interval over ${measuredFrames} frames: ${mean.toFixed(3)} ms`);
  assert.ok(Math.abs(mean - frameMilliseconds) <= 0.5, `mean interval ${mean.toFixed(3)} ms`);

  // The page's own thread is busy: no animation frame, no game frame.
  const stallEnd = await page.evaluate((milliseconds) => {
    const end = performance.now() + milliseconds;
    while (performance.now() < end) {
      // busy
    }
    return performance.now();
  }, stallMilliseconds);
  const span = 10 * frameMilliseconds;
  await page.waitForTimeout(span + 100);
  const after = await page.evaluate((from) => window.rukatoFrames.times.filter((t) => t >= from),
    stallEnd);
  const inWindow = after.filter((t) => t < stallEnd + span).length;
  // Ten frames are due in the window, one owed from the stall; a burst of
  // the thirteen frames the stall missed, at the animation frames' 60 a
  // second, would make about eighteen.
  assert.ok(inWindow >= 8 && inWindow <= 11, `${inWindow} frames in the ${span} ms after a stall`);
  t.diagnostic(`${inWindow} frames in the ${span} ms after a ${stallMilliseconds} ms stall`);
  // The owed frame comes at once, in one of the first animation frames.
  assert.ok(after[0] - stallEnd < 3 * 17, `the owed frame came ${(after[0] - stallEnd).toFixed(1)} ms late`);
  await context.close();
});

// Displays slower and faster than the game, on the test's clock: the game's
// clock keeps to the page's within 0.5 %.
const displays = [
  { hertz: 30, ticks: 1000 },
  { hertz: 144, ticks: 1000 },
];

for (const { hertz, ticks } of displays) {
  test(`${ticks} ticks on a ${hertz} Hz display take ${ticks * frameMilliseconds} ms of the page's time`, async (t) => {
    const context = await served.browser.newContext();
    const page = await web.openGame(context, served.origin, { before: [web.installVirtualDisplay],
      readBack: false });
    await web.runToFrame(page, 2);
    const before = await web.frameCount(page);
    const period = 1000 / hertz;
    const frames = Math.round(ticks * frameMilliseconds / period);
    await page.evaluate(({ frames, period }) => window.virtualDisplay.run(frames, period), { frames, period });
    const shown = await web.frameCount(page) - before;
    t.diagnostic(`${shown} ticks in ${frames} animation frames of ${period.toFixed(3)} ms`);
    assert.ok(Math.abs(shown - ticks) <= ticks * 0.005, `${shown} ticks where ${ticks} are due`);
    await context.close();
  });
}

// A hidden tab gets no animation frames, though its timers and events still
// run: the game takes one tick as it hides, at once (so that it sees the
// focus gone and saves a new best score: the tab may never come back), then
// holds however long, and on its return goes on without a burst.
test('the game holds while its tab is hidden, and goes on without a burst', async (t) => {
  const context = await served.browser.newContext();
  const page = await web.openGame(context, served.origin, { before: [web.installVirtualDisplay],
    readBack: false });
  await web.runToFrame(page, 10);
  const setVisibility = (state) => page.evaluate((hidden) => {
    Object.defineProperty(document, 'visibilityState', { value: hidden ? 'hidden' : 'visible',
      configurable: true });
    Object.defineProperty(document, 'hidden', { value: hidden, configurable: true });
    window.dispatchEvent(new Event(hidden ? 'blur' : 'focus'));
    document.dispatchEvent(new Event('visibilitychange'));
  }, state);
  const shown = await web.frameCount(page);
  await setVisibility(true);
  await page.evaluate(() => window.virtualDisplay.pass(100, 10));
  const held = await web.frameCount(page);
  assert.strictEqual(held, shown + 1, 'one tick as the tab hides');
  await page.evaluate(() => window.virtualDisplay.pass(3000, 10));
  assert.strictEqual(await web.frameCount(page), held, 'no frame while hidden');

  await setVisibility(false);
  const span = 10 * frameMilliseconds;
  await page.evaluate((frames) => window.virtualDisplay.run(frames, 1000 / 60), span * 60 / 1000);
  const inWindow = await web.frameCount(page) - held;
  t.diagnostic(`${inWindow} frames in the ${span} ms after the tab came back`);
  assert.ok(inWindow >= 9 && inWindow <= 11, `${inWindow} frames in the ${span} ms after coming back`);
  await context.close();
});
