// The web build served on a loopback port and one headless browser, for the
// tests of a file: both set up before its first test and closed after its
// last, also when a test fails.
'use strict';

const { after, before } = require('node:test');
const { launchBrowser } = require('./browser');
const { serveWebBuild } = require('./webgame');

// Registers the file's set-up and its end; returns what they hold, filled in
// before the first test: `origin`, the served build's address, `browser`,
// and with `contextOptions` a browser context of these options that the
// tests share, `context`. (One set-up: node runs a file's own before hooks
// side by side.)
function serveGameToBrowser({ contextOptions } = {}) {
  const served = {};
  let server;
  before(async () => {
    server = await serveWebBuild();
    served.origin = server.origin;
    served.browser = await launchBrowser();
    if (contextOptions) {
      served.context = await served.browser.newContext(contextOptions);
    }
  });
  after(async () => {
    await served.browser?.close();
    await server?.close();
  });
  return served;
}

module.exports = { serveGameToBrowser };
