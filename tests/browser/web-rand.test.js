// The browser's rand() is musl's (Emscripten's C library): the framework's
// musl generator must draw exactly what it draws, a million draws for each
// of several seeds, in Chromium (randcheck.cpp, built for the web).
const assert = require('node:assert');
const path = require('node:path');
const { test } = require('node:test');
const { withBrowser } = require('./browser');
const web = require('./webgame');

const expectedSeeds = ['0', '1', '2', '12345', '2147483647', '2147483648', '4294967295', '1798934400'];

test('the musl generator draws what the browser\'s rand() draws', async () => {
  const checkPage = process.env.RUKATO_RAND_CHECK;
  assert.ok(checkPage, 'RUKATO_RAND_CHECK must name the built check page');
  const served = await web.serveWebBuild(path.dirname(checkPage));
  try {
    await withBrowser(async (browser) => {
      const page = await browser.newPage();
      const lines = [];
      const done = new Promise((resolve) => {
        page.on('console', (message) => {
          lines.push(message.text());
          if (message.text() === 'done') {
            resolve();
          }
        });
      });
      await page.goto(`${served.origin}/${path.basename(checkPage)}`);
      await done;
      const results = lines.filter((line) => line.startsWith('seed '));
      assert.deepStrictEqual(results.map((line) => line.split(' ')[1]), expectedSeeds);
      for (const line of results) {
        assert.match(line, /^seed \d+ draws 1000000 differs-at -1$/, line);
      }
    });
  } finally {
    await served.close();
  }
});
