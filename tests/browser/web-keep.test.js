// The best score in the browser's storage, however the page ends: a new
// best is stored when its game is over, so a tab closed or reloaded after a
// lost game keeps it; a tab opened before another stored a better one keeps
// the better one when it saves; and where the storage cannot be used the
// game plays, says so once, and never claims the score is kept.
const assert = require('node:assert');
const { test } = require('node:test');
const { serveGameToBrowser } = require('./servedgame');
const web = require('./webgame');

const served = serveGameToBrowser();

// Plays games (Space starts one, and after "Game Over" goes back to the
// title) until one has stored a best score; returns its bytes.
async function playUntilStored(page) {
  for (let tap = 0; tap < 40; tap += 1) {
    await web.holdKey(page, 'Space', 2);
    await page.waitForTimeout(500);
    const stored = await web.storedBestScore(page);
    if (stored !== null) {
      return stored;
    }
  }
  assert.fail('no game stored a best score');
}

// The best score these bytes of rukato.dat hold, as the native game reads it.
function bestScoreOf(bytes) {
  const native = web.replay({ frames: 2, savedBestScore: bytes });
  return Number(native.lines.find((line) => line.startsWith('1 ')).split(' ')[3]);
}

const endings = [
  { ending: 'closed', leave: (page) => page.close() },
  { ending: 'reloaded', leave: (page) => page.reload() },
];

for (const { ending, leave } of endings) {
  test(`a tab ${ending} after a lost game keeps the best score`, async () => {
    const context = await served.browser.newContext();
    const page = await web.openGame(context, served.origin);
    await web.waitForFrame(page, 2);
    const stored = await playUntilStored(page);
    assert.ok(bestScoreOf(stored) > 0, 'the game scored');
    await leave(page);
    const next = await web.openGame(context, served.origin);
    await web.waitForFrame(next, 2);
    assert.deepStrictEqual(await web.storedBestScore(next), stored);
    await context.close();
  });
}

// Two tabs opened before either stored anything: the one that plays stores
// a best score, then the other (whose copy of the storage is from before)
// saves with H. Its save reads what is stored now and keeps the larger.
const orders = [
  { order: 'the tab opened first saves last', lastSaver: 0 },
  { order: 'the tab opened last saves last', lastSaver: 1 },
];

for (const { order, lastSaver } of orders) {
  test(`a second tab never lowers the best score: ${order}`, async () => {
    const context = await served.browser.newContext();
    const tabs = [];
    for (let i = 0; i < 2; i += 1) {
      tabs.push(await web.openGame(context, served.origin));
      await web.waitForFrame(tabs[i], 2);
    }
    const stale = tabs[lastSaver];
    const player = tabs[1 - lastSaver];
    await player.bringToFront();
    const stored = await playUntilStored(player);
    const best = bestScoreOf(stored);
    assert.ok(best > 0, 'the game scored');

    await stale.bringToFront();
    const opened = context.waitForEvent('request', (request) => request.url().includes('/cgi-bin/'));
    await web.holdKey(stale, 'KeyH', 2);
    const request = await opened;
    assert.deepStrictEqual(await web.storedBestScore(stale), stored, 'the best score stays stored');
    // The ranking opens with the larger score, read again at the save.
    const native = web.replay({ frames: 8, script: '5 key h\n', savedBestScore: stored });
    const address = new URL(native.lines.find((text) => text.startsWith('open ')).split(' ')[2]);
    assert.strictEqual(request.url(), `${served.origin}${address.pathname}${address.search}`);
    await context.close();
  });
}

// Run in the page before its scripts: IndexedDB refuses every database, as
// it does where the player blocks site data.
function blockSiteData() {
  IDBFactory.prototype.open = function () {
    const request = {};
    setTimeout(() => {
      request.error = new DOMException('The user denied permission to access the database.',
        'UnknownError');
      if (request.onerror) {
        request.onerror({ target: request, preventDefault() {} });
      }
    });
    return request;
  };
}

function removeIndexedDB() {
  Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
}

const unusableStorage = [
  { storage: 'site data blocked', script: blockSiteData },
  { storage: 'no IndexedDB', script: removeIndexedDB },
];

for (const { storage, script } of unusableStorage) {
  test(`with ${storage} the game plays, says once that the best score is not kept, and never claims it is`, async () => {
    const context = await served.browser.newContext();
    const page = await web.openGame(context, served.origin, { before: [script], readBack: false });
    await web.waitForFrame(page, 2);
    const notice = page.locator('#storage-notice');
    assert.ok(await notice.isVisible(), 'the page says the best score is not kept');
    assert.match(await notice.textContent(), /does not let the game keep your best score/);
    await web.holdKey(page, 'Space', 2);
    await page.waitForTimeout(300);
    await page.keyboard.press('Escape');
    await page.waitForSelector('#thanks', { state: 'visible' });
    assert.strictEqual(await page.textContent('#kept'),
      'Your best score could not be kept in this browser.');
    assert.deepStrictEqual(page.rukatoErrors, []);
    await context.close();
  });
}

test('where the storage works the thanks page says the best score is kept', async () => {
  const context = await served.browser.newContext();
  const page = await web.openGame(context, served.origin, { readBack: false });
  await web.waitForFrame(page, 2);
  assert.ok(await page.isHidden('#storage-notice'), 'no notice where the storage works');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#thanks', { state: 'visible' });
  assert.strictEqual(await page.textContent('#kept'), 'Your best score is kept in this browser.');
  await context.close();
});
