// Junction's service worker: keeps the page's files so the game opens and plays offline after the
// first visit. Each build has a cache of its own, named after the build (the build writes its
// fingerprint below); a new build's worker fills its cache, takes over and deletes the old ones.
const build = '@JUNCTION_BUILD@';
const cacheName = 'junction-' + build;
const files = ['./', 'index.html', 'junction.js', 'junction.wasm', 'junction.data', 'manifest.webmanifest',
               'icons/icon-192.png', 'icons/icon-512.png'];

// The page registers this worker once the game has loaded, so each file is in the browser's HTTP
// cache by then: every one is checked with the server ('no-cache'), which answers "not modified"
// for the files the page just downloaded, and nothing is downloaded twice. A file the HTTP cache
// kept from an older build fails that check and comes whole, so builds never mix.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName)
                      .then((cache) => cache.addAll(files.map((file) => new Request(file, {cache: 'no-cache'}))))
                      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                      .then((names) => Promise.all(names.filter((name) => name.startsWith('junction-') && name !== cacheName)
                                                        .map((name) => caches.delete(name))))
                      .then(() => self.clients.claim()));
});

// The page's own files come from this build's cache (index.html?trace is index.html), anything else
// from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(cacheName)
                        .then((cache) => cache.match(request, {ignoreSearch: true}))
                        .then((kept) => kept || fetch(request)));
});
