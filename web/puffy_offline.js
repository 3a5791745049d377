// SPDX-License-Identifier: GPL-3.0-or-later
// The page's service worker: keeps the page's own files so that the game
// installs and plays offline after a first visit. Only this folder's files
// are kept or asked for. Each is answered from the cache; a visit to the page
// fetches them all again behind that and keeps them only when every one came,
// so the files kept always belong to one build, used from the visit after it arrives.
'use strict';
const CACHE = 'puffy_world-1';
const FILES = ['puffy_world.html', 'puffy_page.js', 'puffy_world.js', 'puffy_world.wasm', 'puffy_world.webmanifest',
               'puffy_icon.svg'];

async function fetchAll() {
  const responses = await Promise.all(FILES.map((name) => fetch(name, { cache: 'no-cache' })));
  if (!responses.every((r) => r.ok)) throw new Error('a file of the page did not come');
  const cache = await caches.open(CACHE);
  await Promise.all(responses.map((r, i) => cache.put(FILES[i], r)));
}

self.addEventListener('install', (event) => { event.waitUntil(fetchAll().then(() => self.skipWaiting())); });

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
    if (!kept) return fetch(event.request);
    // The page itself: every file fetched again behind it, for the next visit.
    if (name === 'puffy_world.html') event.waitUntil(fetchAll().catch(() => {}));
    return kept;
  }));
});
