// A verified score end to end from the game's H key: a game the real program
// recorded (rukato-replay with random input, which leaves its best score and
// that score's replay in its directory), the real SDL game under Xvfb started
// there, H pressed on its title, the replay posted by the system's curl (a
// stub in front of it sends the post to the test's server in place of the
// built-in one) to a real rukato-ranking with the real verifier, the address
// with the token answered opened in Chromium, a name registered, and the
// entry seen verified on the page and in the API. A test of node's own
// runner, given its programs in the environment: RUKATO_RANKING_SERVER,
// RUKATO_GAME, RUKATO_REPLAY_TOOL (the recorder) and RUKATO_VERIFY_TOOL.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const { withBrowser } = require('./browser');
const processes = require('./processes');
const { addressFromTheGame, onServer } = require('./rankingkey');

const serverPath = process.env.RUKATO_RANKING_SERVER;
const gamePath = process.env.RUKATO_GAME;
const recorderPath = process.env.RUKATO_REPLAY_TOOL;
const verifierPath = process.env.RUKATO_VERIFY_TOOL;

// Records a game in `directory` that ends on the title right after its best
// game's Game Over; returns its files and the score it set.
function recordedGame(directory) {
  execFileSync(path.join(__dirname, '..', 'record-best-game'), [recorderPath, directory], {
    stdio: 'ignore',
  });
  const best = fs.readFileSync(path.join(directory, 'rukato.dat'));
  const replay = fs.readFileSync(path.join(directory, 'rukato.replay'));
  assert.equal(replay.readUInt32LE(16), best.readUInt32LE(1), 'the best score on file is not the replay\'s');
  return {
    files: { 'rukato.dat': best, 'rukato.replay': replay },
    score: best.readUInt32LE(1),
  };
}

// curl with every address moved from the built-in server to the test's.
function curlToServer(base, posted) {
  return `#!/bin/sh
for argument; do
  shift
  case "$argument" in
    http://*/*|https://*/*) argument="${base}/\${argument#*://*/}"; printf '%s\\n' "$argument" >> '${posted}' ;;
  esac
  set -- "$@" "$argument"
done
exec /usr/bin/curl "$@"
`;
}

test('H in the SDL game posts the replay, and its token registers the score verified', async () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'rukato-verified-'));
  try {
    const game = recordedGame(path.join(scratch, 'recorded'));
    assert.ok(game.score > 0, 'the recorded game set no best score');
    const server = await processes.startRankingServer(serverPath, path.join(scratch, 'ranking.sqlite'),
                                                      ['--verifier', verifierPath, '--require-replays']);
    const posted = path.join(scratch, 'posted.txt');
    const display = await processes.startXvfb();
    const address = await addressFromTheGame({
      gamePath, scratch, display, files: game.files, stubs: { curl: curlToServer(server.base, posted) },
    });
    assert.deepEqual(fs.readFileSync(posted, 'utf8').split('\n'), [`${server.base}/api/replays`, '']);
    const token = (/&replay=([A-Za-z0-9_-]{22})$/.exec(address) || [])[1];
    assert.ok(token, `the address carries no token: ${address}`);

    await withBrowser(async (browser) => {
      const page = await browser.newPage();
      await page.goto(onServer(address, server.base));
      assert.equal(await page.title(), 'Register your score · RuKaTo');
      assert.equal((await page.textContent('.score')).trim(), String(game.score));
      await page.fill('#name', 'Replayed');
      await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
      // The verification page asks again by itself until the verdict.
      await processes.waitFor('the verdict', async () => (await page.title()) === 'Ranking · RuKaTo', 60000);
      assert.match(await page.textContent('.message'), new RegExp(`Verified: Replayed is number 1 with ${game.score}`));
      const ranking = await (await page.request.get(`${server.base}/api/ranking`)).json();
      const entry = ranking.entries.find((candidate) => candidate.name === 'Replayed');
      assert.equal(entry.score, game.score);
      assert.equal(entry.verified, true);
    });
  } finally {
    await processes.stopAll();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});
