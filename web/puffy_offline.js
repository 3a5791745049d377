// The page's service worker: keeps the page's own files so that the game
// installs and plays offline after a first visit. Only this folder's files
// are kept or asked for; a file is answered from the cache and fetched again
// behind it, so a new build is used from the visit after it arrives.
'use strict';
const CACHE = 'puffy_world-1';
const FILES = ['puffy_world.html', 'puffy_page.js', 'puffy_world.js', 'puffy_world.wasm', 'puffy_world.webmanifest',
               'puffy_icon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('puffy_world-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  const scope = new URL(self.registration.scope);
  if (event.request.method !== 'GET' || url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const name = url.pathname.slice(scope.pathname.length) || 'puffy_world.html';
  if (!FILES.includes(name)) return;  // a script file of the folder: the network's
  event.respondWith(caches.open(CACHE).then(async (cache) => {
    const kept = await cache.match(name);
    const fresh = fetch(name).then((response) => {
      if (response.ok) cache.put(name, response.clone());
      return response;
    });
    if (kept) {
      event.waitUntil(fresh.catch(() => {}));
      return kept;
    }
    return fresh;
  }));
});
