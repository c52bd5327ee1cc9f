// Keeps the page's own files, so that once opened it works without a network. The
// build names the cache after what the files hold: a page that changed comes with a
// new cache name, and the old cache goes.
const cacheName = "@CACHE_NAME@";
const files = ["./", "index.html", "style.css", "app.js", "vossik.js", "vossik.wasm", "icon.svg", "icon-256.png",
               "manifest.webmanifest"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name !== cacheName).map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  event.respondWith(caches.match(event.request, {ignoreSearch: true})
    .then((kept) => kept || fetch(event.request)));
});
