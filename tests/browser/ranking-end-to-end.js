// The online ranking end to end: the real game under Xvfb with a best score,
// H pressed on its title screen, the address it hands to xdg-open (a stub
// that writes it down), that address opened in Chromium on a real
// rukato-ranking, a name typed and submitted, and the entry seen in the
// ranking. Then a hostile name, which must show as text and run nothing.
//   node ranking-end-to-end.js --server PATH --game PATH [--screenshots DIR]
// With --screenshots it also saves the registration and the ranking page.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { withBrowser } = require('./browser');
const processes = require('./processes');
const { addressFromTheGame, onServer } = require('./rankingkey');

function option(name) {
  const index = process.argv.indexOf(name);
  return index > 0 ? process.argv[index + 1] : undefined;
}

const resolved = (value) => (value === undefined ? undefined : path.resolve(value));
const serverPath = resolved(option('--server'));
const gamePath = resolved(option('--game'));
const screenshots = resolved(option('--screenshots'));
const bestScore = 4321;

// rukato.dat: the check byte 0 and the score, least significant byte first.
function bestScoreFile(score) {
  const bytes = Buffer.alloc(5);
  bytes.writeUInt32LE(score, 1);
  return bytes;
}

async function register(page, url, name) {
  await page.goto(url);
  await page.fill('#name', name);
  await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
}

async function main() {
  assert.ok(serverPath && gamePath, 'usage: node ranking-end-to-end.js --server PATH --game PATH');
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'rukato-browser-'));
  try {
    const display = await processes.startXvfb();
    const address = await addressFromTheGame({
      gamePath, scratch, display, files: { 'rukato.dat': bestScoreFile(bestScore) },
    });
    assert.match(address, /\/cgi-bin\/ranking\/ranking\.cgi\?title=rukato&command=showregistry&cryptscore=31481&checksum=427$/);

    const server = await processes.startRankingServer(serverPath, path.join(scratch, 'ranking.sqlite'));
    const registration = onServer(address, server.base);
    await withBrowser(async (browser) => {
      const page = await browser.newPage({ viewport: { width: 600, height: 640 } });
      const dialogs = [];
      page.on('dialog', async (dialog) => {
        dialogs.push(dialog.message());
        await dialog.dismiss();
      });

      await page.goto(registration);
      assert.equal(await page.title(), 'Register your score · RuKaTo');
      assert.equal((await page.textContent('.score')).trim(), String(bestScore));
      await page.fill('#name', 'Whiskers');
      if (screenshots) {
        await page.screenshot({ path: path.join(screenshots, 'screenshot-ranking-registration.png'), fullPage: true });
      }
      await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
      assert.equal(await page.title(), 'Ranking · RuKaTo');
      assert.equal(await page.textContent('tr.marked td:nth-child(2)'), 'Whiskers');
      assert.equal(await page.textContent('tr.marked td:nth-child(3)'), String(bestScore));
      assert.match(await page.textContent('.message'), /Registered: Whiskers is number 1/);

      // Hostile names: markup and script are text on the page.
      const hostile = ['<script>alert(1)//', '<b>bold</b>"\'&amp;'];
      for (const name of hostile) {
        await register(page, registration, name);
        assert.equal(await page.textContent('tr.marked td:nth-child(2)'), name);
      }
      assert.equal(await page.$('table script, table b'), null, 'a name became markup');
      assert.deepEqual(dialogs, [], 'a name ran a script');

      // The ranking page shows all three, the first registration first.
      await page.goto(server.base + '/');
      const names = await page.$$eval('tbody td:nth-child(2)', (cells) => cells.map((cell) => cell.textContent));
      assert.deepEqual(names, ['Whiskers', ...hostile]);
      if (screenshots) {
        // The ranking as its visitors see it: a few more players.
        for (const [score, name] of [[9000, 'Big Cheese'], [2500, 'Mimi'], [1200, 'Kazu'], [800, 'Toto']]) {
          const numbers = `cryptscore=${(score * 7 + 1234) | 0}&checksum=${Math.floor(score / 13) + (score % 97) + 42}`;
          await register(page, `${server.base}/cgi-bin/ranking/ranking.cgi?title=rukato&command=showregistry&${numbers}`, name);
        }
        await page.screenshot({ path: path.join(screenshots, 'screenshot-ranking.png'), fullPage: true });
      }
    });
    await processes.stop(server.child);
    const ended = await server.child.exited;
    assert.equal(ended.code, 0, `the server ended with ${JSON.stringify(ended)}`);
    console.log('1 passed, 0 failed');
  } finally {
    await processes.stopAll();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error.stack || String(error));
  console.log('0 passed, 1 failed');
  processes.stopAll().finally(() => process.exit(1));
});
