// Debian's Chromium under Playwright's core library: the system browser,
// headless, nothing downloaded. RUKATO_CHROMIUM names another binary.
const { chromium } = require('playwright-core');

const chromiumPath = process.env.RUKATO_CHROMIUM || '/usr/bin/chromium';

// Chromium runs as root in CI, where its sandbox cannot start.
function launchChromium(options = {}) {
  const args = ['--no-sandbox', ...(options.args || [])];
  return chromium.launch({ ...options, executablePath: chromiumPath, headless: true, args });
}

module.exports = { launchChromium, chromiumPath };
