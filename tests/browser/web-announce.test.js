// What the page's screen reader is told: the best score when the title
// shows, the score when a game is over, each once in a polite live region,
// never frame by frame.
const assert = require('node:assert');
const { test } = require('node:test');
const { serveGameToBrowser } = require('./servedgame');
const web = require('./webgame');

const served = serveGameToBrowser();

// Run in the page before its scripts: every line the live region is given,
// with the number of frames shown by then.
function recordAnnouncements() {
  window.rukatoAnnouncements = [];
  document.addEventListener('DOMContentLoaded', () => {
    const region = document.getElementById('announcement');
    new MutationObserver(() => {
      window.rukatoAnnouncements.push({ text: region.textContent, frame: window.rukatoFrames.count });
    }).observe(region, { childList: true, characterData: true, subtree: true });
  });
}

const announcements = (page) => page.evaluate(() => window.rukatoAnnouncements);

async function waitForLines(page, count, timeout) {
  await page.waitForFunction((n) => window.rukatoAnnouncements.length >= n, count, { timeout });
  return (await announcements(page)).map((line) => line.text);
}

test('the live region reads the best score on the title and the score after a lost game, once each', async () => {
  const context = await served.browser.newContext();
  const page = await web.openGame(context, served.origin, { before: [recordAnnouncements],
    readBack: false });
  assert.strictEqual(await page.getAttribute('#announcement', 'aria-live'), 'polite');
  await web.waitForFrame(page, 60);
  assert.deepStrictEqual(await waitForLines(page, 1, 5000), ['Best score 0']);

  // Left alone, the mouse falls until the game is over.
  await web.holdKey(page, 'Space', 2);
  const [, over] = await waitForLines(page, 2, 60000);
  const score = /^Game Over\. Score (\d+)$/.exec(over);
  assert.ok(score, `"${over}" tells the score`);
  const overAt = await web.frameCount(page);
  await web.waitForFrame(page, overAt + 60);
  await web.holdKey(page, 'Space', 2);
  await waitForLines(page, 3, 5000);
  await web.waitForFrame(page, (await web.frameCount(page)) + 60);

  const lines = await announcements(page);
  assert.deepStrictEqual(lines.map((line) => line.text),
    ['Best score 0', over, `Best score ${score[1]}`]);
  assert.ok(lines[1].frame > lines[0].frame + 10, 'play came between the title and Game Over');
  assert.strictEqual(await page.textContent('#announcement'), `Best score ${score[1]}`);

  // The best score kept from the last visit, on the first title.
  await page.reload();
  await web.waitForFrame(page, 60);
  assert.deepStrictEqual(await waitForLines(page, 1, 5000), [`Best score ${score[1]}`]);
  assert.deepStrictEqual(page.rukatoErrors, []);
  await context.close();
});
