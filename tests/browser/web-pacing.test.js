// The web game keeps the desktop's 30 ms frame schedule on the browser's
// animation frames: over 1,000 frames the mean interval is 30 ms, after the
// page stalls one owed frame comes, not a burst, and while its tab is behind
// another the game holds.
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

test('the game holds while its tab is in the background, and goes on without a burst', async (t) => {
  const context = await served.browser.newContext();
  const page = await web.openGame(context, served.origin, { readBack: false });
  await web.waitForFrame(page, 10);
  const other = await context.newPage();
  await other.bringToFront();
  // The browser runs no animation frames for a tab behind another.
  await other.waitForTimeout(200);
  const held = await web.frameCount(page);
  await other.waitForTimeout(stallMilliseconds);
  assert.strictEqual(await web.frameCount(page), held, 'no frame while in the background');

  await page.bringToFront();
  const back = await page.evaluate(() => performance.now());
  await web.waitForFrame(page, held);
  const span = 10 * frameMilliseconds;
  await page.waitForTimeout(span + 100);
  const after = await page.evaluate((from) => window.rukatoFrames.times.filter((t) => t >= from), back);
  const inWindow = after.filter((time) => time < back + span).length;
  t.diagnostic(`${inWindow} frames in the ${span} ms after the tab came back`);
  assert.ok(inWindow >= 7 && inWindow <= 11, `${inWindow} frames in the ${span} ms after coming back`);
  await context.close();
});
