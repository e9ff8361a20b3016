// A verified score end to end in the browser: the ranking server serves the
// web game and verifies replays with the native verifier; games played in
// Chromium until a Game Over stores a best score's replay, then H on the
// title posts that replay with fetch, the registration page opens with the
// token answered, a name is registered and the entry is verified on the
// page and in the API.
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const { launchBrowser } = require('./browser');
const processes = require('./processes');
const web = require('./webgame');

test('H posts the best score\'s replay and the token registers the score verified', async () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'rukato-web-verified-'));
  const { child: server, base: origin } = await processes.startRankingServer(
    process.env.RUKATO_RANKING_SERVER, path.join(scratch, 'ranking.sqlite'),
    ['--web-game', process.env.RUKATO_WEB_DIR, '--verifier', process.env.RUKATO_VERIFY_TOOL,
     '--require-replays']);
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext();
    const page = await web.openGame(context, `${origin}/play`, { readBack: false });
    await web.waitForFrame(page, 1);
    assert.ok(await web.playUntilReplayStored(page), 'no Game Over stored a replay');
    const score = Buffer.from(await web.storedBestScore(page)).readUInt32LE(1);

    // H acts on the title only: the replay is found at the Game Over (or, if
    // a tap of Space came between, on the title), and Space at the Game Over
    // leads to the title.
    let registration = null;
    context.on('page', (opened) => {
      registration = opened;
    });
    await web.holdKey(page, 'KeyH', 2);
    await page.waitForTimeout(1500);
    if (registration === null) {
      await web.holdKey(page, 'Space', 2);
      await page.waitForTimeout(500);
      await web.holdKey(page, 'KeyH', 2);
    }
    await processes.waitFor('the registration page', () => registration);
    await registration.waitForLoadState();
    const token = new URL(registration.url()).searchParams.get('replay');
    assert.match(token ?? '', /^[A-Za-z0-9_-]{22}$/, registration.url());
    assert.strictEqual((await registration.textContent('.score')).trim(), String(score));
    await registration.fill('#name', 'Browser');
    await Promise.all([registration.waitForNavigation(), registration.click('button[type=submit]')]);
    await processes.waitFor('the verdict', async () => (await registration.title()) === 'Ranking · RuKaTo', 60000);
    assert.match(await registration.textContent('.message'), new RegExp(`Verified: Browser is number 1 with ${score}`));
    const ranking = await (await registration.request.get(`${origin}/api/ranking`)).json();
    assert.deepStrictEqual(ranking.entries.map(({ name, score: entryScore, verified }) => [name, entryScore, verified]),
      [['Browser', score, true]]);
    assert.deepStrictEqual(page.rukatoErrors, []);
    await context.close();
  } finally {
    await browser.close();
    await processes.stop(server);
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});
