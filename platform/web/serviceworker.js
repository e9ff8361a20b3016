// The service worker of the web game (served as rukato-offline.js, beside
// the page): it keeps the game's files in a cache named after the build, so
// that after one visit the game opens and plays with no network. A new build
// is a new worker (its name below differs), which fetches that build's files
// while the old one still serves, then takes over and drops the old cache.
const buildCache = 'rukato-@RUKATO_BUILD@';
const gameFiles = [@RUKATO_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(buildCache)
    .then((cache) => cache.addAll(gameFiles.map((file) => new Request(file, { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('rukato-') && name !== buildCache)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The game's own files from the cache, everything else (the ranking) from
// the network as the page asked for it.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') {
    return;
  }
  const scope = new URL(self.registration.scope);
  const address = new URL(event.request.url);
  if (address.origin !== scope.origin || !address.pathname.startsWith(scope.pathname)) {
    return;
  }
  const file = address.pathname.slice(scope.pathname.length) || './';
  if (!gameFiles.includes(file)) {
    return;
  }
  event.respondWith(caches.open(buildCache)
    .then((cache) => cache.match(file))
    .then((kept) => kept || fetch(event.request)));
});
