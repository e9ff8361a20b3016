// The browser for RuKaTo's page tests: Debian's Chromium (the chromium
// package), driven by playwright-core, which downloads nothing. Shared by
// every test that shows a page; RUKATO_CHROMIUM names another binary.
'use strict';

function playwright() {
  try {
    return require('playwright-core');
  } catch (error) {
    throw new Error(`playwright-core is missing: run "npm ci" in tests/browser (./test does) (${error.message})`);
  }
}

const chromiumPath = process.env.RUKATO_CHROMIUM || '/usr/bin/chromium';

// A headless browser; the caller closes it. --no-sandbox: the tests run as
// root in CI, where Chromium's sandbox refuses to start.
function launchBrowser() {
  return playwright().chromium.launch({ executablePath: chromiumPath, headless: true, args: ['--no-sandbox'] });
}

// Runs body(browser) with a fresh browser and closes it afterwards, and
// fails the process with the error's message if anything throws.
async function withBrowser(body) {
  const browser = await launchBrowser();
  try {
    return await body(browser);
  } finally {
    await browser.close();
  }
}

module.exports = { chromiumPath, launchBrowser, withBrowser };
